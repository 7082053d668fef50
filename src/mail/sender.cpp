/*
 * Turns a caller's request into queued mails and sends them. prepareMails splits and checks the
 * address lists, chooses the subject and text, fills in the template's fields, builds the HTML
 * body and queues one pending mail per valid recipient. sendBatch then calls sendPending on each
 * mail in order. sendPending takes the mail's sending lock, sends it through Gmail, the relay or
 * SMTP, and either removes the mail or records the attempt. batchReport turns the results, the
 * mails and the refused addresses into the closing message.
 */
#include "mail/sender.h"

#include "core/codepage.h"
#include "core/safe_url.h"
#include "mail/cifrar.h"
#include "mail/relay.h"

#include <optional>

namespace korvex::mail {

SplitAddresses splitAddresses(const std::string& text) {
  SplitAddresses out;
  std::string piece;
  auto flush = [&] {
    if (piece.empty()) return;
    if (Status s = VALIDEMAIL(cp1252::toUtf8(piece)); s) out.valid.push_back(piece);
    else out.invalid.emplace_back(piece, s.message());
    piece.clear();
  };
  for (char c : text) {
    if (c == ';' || c == ',' || c == ' ' || c == '\t' || c == '\r' || c == '\n') flush();
    else piece += c;
  }
  flush();
  return out;
}

std::string escapeHtml(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string replaceCampos(const std::string& text, const Campos& campos, bool html) {
  std::string out = text;
  for (const auto& [name, value] : campos) {
    const std::string mark = "[" + name + "]";
    // Searching a lowered copy lets the mark match any case in the text, so names in campos must
    // be lower case. For example, "Hola [NOMBRE]" with ("nombre", "Ana") gives "Hola Ana".
    const size_t at = cp1252::lower(out).find(mark);
    if (at == std::string::npos) continue;
    out.replace(at, mark.size(), html ? escapeHtml(value) : value);
  }
  return out;
}

bool looksHtml(const std::string& text) {
  // Only the first nine characters are compared, so leading blanks or a comment before the tag
  // make the text count as plain.
  const std::string u = cp1252::upper(text.substr(0, 9));
  return u.rfind("<!DOCTYPE", 0) == 0 || u.rfind("<HTML>", 0) == 0;
}

std::string toHtml(const std::string& text, bool alreadyHtml) {
  if (alreadyHtml) return text;
  std::string body;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // CR is dropped and LF becomes <br> followed by CRLF, so CRLF and bare LF give the same
    // result.
    if (c == '\r') continue;
    if (c == '\n') body += "<br>\r\n";
    else body += c;
  }
  return "<html><head><meta charset=\"UTF-8\"></head><body>\r\n" + body + "\r\n</body></html>\r\n";
}

Result<std::vector<PendingMail>> prepareMails(const std::string& code, const SendMailSettings& settings,
                                              const MailRequest& r, std::vector<std::string>& problems) {
  const SplitAddresses to = splitAddresses(r.addresses);
  const SplitAddresses cc = splitAddresses(settings.cc);
  const SplitAddresses bcc = splitAddresses(settings.cco);
  for (const auto* list : {&to, &cc, &bcc})
    for (const auto& [piece, why] : list->invalid) problems.push_back(cp1252::toUtf8(piece) + ": " + why);
  // The subject comes from the caller first, then from the template when that is allowed and the
  // caller gave none, and then from the title. For example, an empty subject, template asunto
  // "Factura" and titulo "F-12" give "Factura"; with useTemplateSubject false they give "F-12".
  std::string subjectIn = r.useTemplateSubject && r.subject.empty() ? settings.asunto : r.subject;
  if (subjectIn.empty()) subjectIn = r.titulo;
  const std::string textIn = r.useTemplateText && r.text.empty() ? settings.texto : r.text;
  const bool alreadyHtml = looksHtml(textIn);
  // The body is HTML when the caller asks for it or when the text already is HTML.
  const bool html = r.html || alreadyHtml;
  PendingMail base;
  base.cc = cc.valid;
  base.bcc = bcc.valid;
  base.subject = replaceCampos(subjectIn, r.campos);
  // Plain text is escaped before it becomes HTML; the field values of an HTML template
  // are escaped as they go in.
  base.text = html ? (alreadyHtml ? replaceCampos(textIn, r.campos, true)
                                  : toHtml(escapeHtml(replaceCampos(textIn, r.campos)), false))
                   : replaceCampos(textIn, r.campos);
  base.html = html;
  base.attachments = r.attachments;
  std::vector<PendingMail> queued;
  // Each valid recipient gets its own mail carrying the same cc and bcc lists, so those copies go
  // out once per recipient.
  for (const std::string& a : to.valid) {
    PendingMail m = base;
    m.to = a;
    Result<PendingMail> q = queueMail(code, std::move(m));
    if (!q) {
      // What was queued stays queued; nothing is sent from a half-made batch.
      return q.status();
    }
    queued.push_back(std::move(q).value());
  }
  return queued;
}

SendOutcome sendPending(const SendMailSettings& s, PendingMail& mail, const std::atomic<bool>* cancel,
                        TGMAILSEND* gmail) {
  SendOutcome out;
  // A mail that is already locked counts as refused, so the batch moves on instead of stopping.
  std::unique_ptr<SendingLock> lock = SendingLock::acquire(mail);
  if (!lock) {
    out.kind = SendKind::kRefused;
    out.answer = "Otro puesto está enviando este correo.";
    return out;
  }
  MailMessage m;
  m.from = s.cuenta;
  m.to = {mail.to};
  m.cc = mail.cc;
  m.bcc = mail.bcc;
  m.subject = mail.subject;
  m.text = mail.text;
  m.html = mail.html;
  m.attachments = mail.attachments;
  // The route depends on the account: Gmail, a server name that starts with the relay marker, or
  // plain SMTP.
  if (s.gmail()) {
    if (!gmail) {
      out.answer = "No hay cliente de Gmail para este envío.";
    } else {
      TGMAILSEND& g = *gmail;
      g.CTO = mail.to;
      g.CCC.clear();
      g.CBCC.clear();
      for (const auto& c : mail.cc) g.CCC += (g.CCC.empty() ? "" : ",") + c;
      for (const auto& c : mail.bcc) g.CBCC += (g.CBCC.empty() ? "" : ",") + c;
      g.CSUBJECT = mail.subject;
      g.CTEXT = mail.text;
      g.LHTML = mail.html;
      g.AATTACHMENTS = mail.attachments;
      // This is read before SEND so that the result can tell a lost authorisation apart from a
      // refused message.
      const bool autorizado = !g.CACCESSTOKEN.empty();
      if (g.SEND()) {
        out.kind = SendKind::kSent;
        out.answer = "Gmail: " + g.CMESSAGEID;
      } else {
        // Without access nothing else in the batch can go; a refused message can.
        out.kind = autorizado && !g.CACCESSTOKEN.empty() ? SendKind::kRefused : SendKind::kFailed;
        out.answer = "Gmail: error " + std::to_string(g.NERROR) + " - " + g.CERROR;
      }
    }
  } else if (!s.servidor.empty() && s.servidor[0] == kRelayMarker) {
    std::string err = DoxSendMail(m, s);
    // Every relay error counts as refused, so one bad answer does not stop the batch.
    out.kind = err.empty() ? SendKind::kSent : SendKind::kRefused;
    out.answer = err;
  } else {
    Result<std::string> mime = buildMime(m);
    if (!mime) {
      // A message that cannot be built, such as one with an attachment that cannot be read, is
      // refused rather than failed.
      out.kind = SendKind::kRefused;
      out.answer = mime.message();
    } else {
      SmtpAccount a;
      a.server = s.servidor;
      a.port = s.puerto;
      a.user = s.usuario;
      a.password = s.clave;
      a.ssl = s.ssl;
      a.allowPlain = s.sinCifrar;
      // sendSmtp decides the kind of outcome, so connection, TLS and login problems can end the
      // batch.
      out = sendSmtp(a, s.cuenta, envelopeRecipients(m), *mime, cancel);
    }
  }
  if (out.ok()) {
    // The lock file is closed before its folder is renamed and deleted. The results of
    // removePending and recordAttempt are ignored, and the outcome still stands.
    lock.reset();
    (void)removePending(mail);
  } else {
    (void)recordAttempt(mail, out.answer);
  }
  return out;
}

std::vector<MailResult> sendBatch(const SendMailSettings& s, std::vector<PendingMail>& mails,
                                  const std::atomic<bool>* cancel,
                                  const std::function<void(size_t, size_t, const std::string&)>& progress,
                                  std::string* refreshToken) {
  std::vector<MailResult> results;
  std::optional<TGMAILSEND> gmail;
  std::string tokenAntes;
  if (s.gmail()) {
    gmail = GMAILOBJECT();
    // If the token cannot be deciphered, the client starts with an empty one.
    Result<std::string> t = descifrar(s.token);
    tokenAntes = t ? *t : std::string();
    gmail->CTOKEN = tokenAntes;
    gmail->CFROM = s.cuenta;
    // No browser from a batch: an authorisation that has to be renewed is renewed in
    // the account window.
    gmail->abrirNavegador = nullptr;
  }
  for (size_t i = 0; i < mails.size(); ++i) {
    // A cancel is checked before each mail; the mails that remain stay pending and untried.
    if (cancel && cancel->load()) break;
    if (progress) progress(i, mails.size(), mails[i].to);
    SendOutcome o = sendPending(s, mails[i], cancel, gmail ? &*gmail : nullptr);
    results.push_back({mails[i].to, o});
    // Only kFailed stops the loop; after a refused mail the next one still goes.
    if (o.kind == SendKind::kFailed) break;
  }
  // The token is handed back only when the client holds a token different from the one it started
  // with.
  if (gmail && refreshToken && !gmail->CTOKEN.empty() && gmail->CTOKEN != tokenAntes) *refreshToken = gmail->CTOKEN;
  return results;
}

std::string batchReport(const std::vector<MailResult>& results, const std::vector<PendingMail>& mails,
                        const std::vector<std::string>& problems) {
  const size_t total = mails.size();
  std::string unsent;
  size_t sent = 0;
  for (const MailResult& r : results) {
    if (r.outcome.ok()) {
      ++sent;
      continue;
    }
    unsent += "\r\n" + cp1252::toUtf8(r.to) + ": " + r.outcome.answer;
  }
  // Results follow the mails by index, so the mails past the last result were never tried. For
  // example, 5 mails and 3 results with 1 refused give "Se han enviado 2 de 5", with one answer
  // line and two "sin intentar" lines.
  const size_t notTried = total > results.size() ? total - results.size() : 0;
  for (size_t i = results.size(); i < total; ++i) unsent += "\r\n" + cp1252::toUtf8(mails[i].to) + ": sin intentar";
  // The message is empty when every mail went and no address was refused.
  if (unsent.empty() && notTried == 0 && problems.empty()) return {};
  std::string msg;
  if (!problems.empty()) {
    msg += "Estas direcciones no son válidas y no se ha enviado nada a ellas:";
    for (const auto& p : problems) msg += "\r\n" + p;
    msg += "\r\n\r\n";
  }
  if (!unsent.empty() || notTried) {
    msg += "Se han enviado " + std::to_string(sent) + " de " + std::to_string(total) + " correos.";
    if (!unsent.empty()) msg += "\r\nNo se han enviado:" + unsent;
    msg += "\r\n\r\nLos correos no enviados quedan en Archivo > Correo pendiente para reintentarlos.";
  }
  return msg;
}

}  // namespace korvex::mail
