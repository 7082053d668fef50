#include "admin/terminal_ui.h"

#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>

namespace korvex::admin {

namespace {

// The messages carry "\r\n" line breaks for message boxes; a terminal wants "\n".
std::string plain(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

void show(const char* label, const std::string& message) {
  std::fprintf(stderr, "%s%s\n", label, plain(message).c_str());
}

}  // namespace

void TerminalUi::alert(const std::string& message, const std::string&) { show("Atención: ", message); }
void TerminalUi::stop(const std::string& message, const std::string&) { show("Error: ", message); }
void TerminalUi::info(const std::string& message, const std::string&) { show("", message); }

bool TerminalUi::ask(const std::string& message, bool defaultYes) {
  show("", message);
  if (!isatty(STDIN_FILENO)) {
    std::fprintf(stderr, "(sin terminal: se responde No)\n");
    return false;
  }
  std::fprintf(stderr, defaultYes ? "[S/n] " : "[s/N] ");
  std::string line;
  if (!std::getline(std::cin, line)) return false;
  if (line.empty()) return defaultYes;
  return line[0] == 's' || line[0] == 'S' || line[0] == 'y' || line[0] == 'Y';
}

bool TerminalUi::yesNo(const std::string& message, const std::string&) { return ask(message, true); }

bool TerminalUi::noYes(const std::string& message, const std::string&) {
  if (assumeYes_) {
    show("", message);
    std::fprintf(stderr, "(--yes: se responde Sí)\n");
    return true;
  }
  return ask(message, false);
}

bool TerminalUi::retry(const std::string& message, const std::string&) { return ask(message, false); }

std::optional<std::string> TerminalUi::input(const std::string& prompt, const std::string&,
                                             const std::string& initial) {
  if (!isatty(STDIN_FILENO)) return std::nullopt;
  std::fprintf(stderr, "%s [%s] ", plain(prompt).c_str(), initial.c_str());
  std::string line;
  if (!std::getline(std::cin, line)) return std::nullopt;
  return line.empty() ? initial : line;
}

std::optional<std::string> TerminalUi::chooseFile(const std::string& title, const std::string&, bool) {
  return input(title);
}

}  // namespace korvex::admin
