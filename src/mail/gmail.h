// TGMAILSEND: one message from a Gmail account through the Gmail API.
//
// Authorisation follows OAuth 2.0 for installed programs: the system's browser opens
// the authorisation page, which sends the user back to a one-shot listener on
// 127.0.0.1 (a random port) with the code; a random state is checked and the code is
// bound to this program by PKCE (S256). Only the refresh token is kept, by the caller,
// enciphered in the company's settings. The client id and secret and the three
// addresses are installation settings (Korvex.ini [Gmail]); the addresses default to
// Google's, the client id and secret have no default.
#pragma once

#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "mail/mime.h"

namespace korvex::mail {

struct GmailEndpoints {
  std::string auth = "https://accounts.google.com/o/oauth2/v2/auth";
  std::string token = "https://oauth2.googleapis.com/token";
  std::string api = "https://gmail.googleapis.com";  // + /gmail/v1/users/me/messages/send
};

// Errors 1 to 5 (a structured answer of the service gives its own code instead).
enum GmailError { kGmailSinCliente = 1, kGmailSinDestino = 2, kGmailSinMensaje = 3, kGmailSinCodigo = 4,
                  kGmailSinAcceso = 5 };

class TGMAILSEND {
 public:
  std::string CCLIENTID, CSECRETID, CLANGUAGE;
  std::string CTOKEN;  // refresh token
  std::string CFROM;   // the account (From)
  std::string CTO, CCC, CBCC, CSUBJECT, CTEXT;  // Windows-1252
  bool LHTML = false;
  std::vector<Attachment> AATTACHMENTS;
  std::string CMESSAGEID;
  int NERROR = 0;
  std::string CERROR;  // UTF-8
  GmailEndpoints endpoints;
  // Opens the authorisation address in the system's browser (the program installs it;
  // tests play the browser). False when no browser could be opened.
  std::function<bool(const std::string& url)> abrirNavegador;
  int nEspera = 300;  // seconds the listener waits for the browser to come back

  bool AUTHORIZE();
  bool SEND();
  // Whether `answer` is an error; sets CERROR (and NERROR for a structured one).
  bool CHECKERROR(const std::string& answer);

  // The steps, open for tests.
  bool GETAUTHCODE();
  bool GETACCESSTOKEN();
  bool REFRESHTOKEN();
  bool DOSENDMAIL();

  std::string CACCESSTOKEN;
  std::time_t TEXPIRES = 0;
  std::string CAUTHCODE;
  int nPeticionesToken = 0;  // requests made to the token endpoint

 private:
  bool fail(int n, std::string text);
  bool tokens(const std::string& answer, bool keepRefresh);
  std::string cVerifier_, cRedirect_;
};

// A client with the installation's settings (client id, secret, language, addresses).
TGMAILSEND GMAILOBJECT();

// One HTTPS POST; the whole answer (up to 1 MB), or "" when the request failed.
std::string POSTREQUEST(const std::string& host, const std::string& path, const std::vector<std::string>& headers,
                        const std::string& body);

// How the program opens the browser (installed at start-up by the windows layer).
std::function<bool(const std::string&)>& navegadorPorDefecto();

// Base64 with the URL alphabet and no padding (PKCE, Gmail's raw message).
std::string base64Url(std::string_view bytes);
std::string formEncode(std::string_view text);

}  // namespace korvex::mail
