#!/usr/bin/python3
"""Decodes a message the way a mail program would (Python's email package) and prints
what the tests compare, as JSON: the decoded headers, the text, and each attachment's
decoded file name, type and bytes (hex).

usage: decode_mail.py FILE.eml
"""
import json, sys
from email import policy
from email.parser import BytesParser

msg = BytesParser(policy=policy.default).parse(open(sys.argv[1], "rb"))
out = {
    "headers": {k.lower(): str(v) for k, v in msg.items()},
    "raw_subject": msg.get("Subject", "") and msg["Subject"].__class__.__name__,
    "defects": [type(d).__name__ for d in msg.defects],
    "content_type": msg.get_content_type(),
    "text": "",
    "text_type": "",
    "attachments": [],
}
for part in msg.walk():
    if part.is_multipart():
        continue
    if part.get_content_disposition() == "attachment":
        out["attachments"].append({
            "filename": part.get_filename(),
            "type": part.get_content_type(),
            "hex": part.get_payload(decode=True).hex(),
        })
    elif not out["text_type"]:
        out["text_type"] = part.get_content_type()
        out["text"] = part.get_content()
print(json.dumps(out))
