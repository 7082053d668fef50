#include "shell/parametros.h"

#include <QPrinterInfo>
#include <QStandardPaths>
#include <cstdlib>
#include <filesystem>

#include "core/ini.h"
#include "shell/principal.h"

namespace korvex::shell {

namespace {

constexpr char kSection[] = "Config";

std::optional<std::vector<std::string>> testPrinters;
int testDefault = 0;
int currentIndex = 0;

std::string trim(const std::string& s) {
  size_t b = s.find_first_not_of(' ');
  if (b == std::string::npos) return {};
  return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

int systemDefaultIndex() {
  if (testPrinters) return testDefault;
  const QString def = QPrinterInfo::defaultPrinterName();
  const QStringList all = QPrinterInfo::availablePrinterNames();
  int i = static_cast<int>(all.indexOf(def));
  return i < 0 ? 0 : i;
}

}  // namespace

std::string TParametros::settingsFile() {
  if (const char* env = std::getenv("KORVEX_CONFIG"); env && *env) return env;
  namespace fs = std::filesystem;
  // The machine-wide file stands for the machine's registry key; a workstation whose
  // administrator never wrote one keeps the settings per user.
  const QStringList dirs = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
  for (qsizetype i = dirs.size() - 1; i >= 1; --i) {
    fs::path p = fs::path(dirs[i].toStdString()) / "Korvex" / "Config.ini";
    std::error_code ec;
    if (fs::exists(p, ec)) return p.string();
  }
  QString user = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  if (user.isEmpty()) return "Korvex-puesto.ini";
  return (fs::path(user.toStdString()) / "Korvex" / "Config.ini").string();
}

TParametros& TParametros::Load() {
  nPrinterIndex = systemDefaultIndex();
  currentIndex = nPrinterIndex;
  IniFile ini;
  if (!ini.load(settingsFile())) return *this;
  if (ini.has(kSection, "Scale")) Scale = std::atoi(ini.get(kSection, "Scale").c_str());
  if (ini.has(kSection, "MenuStyle")) MenuStyle = std::atoi(ini.get(kSection, "MenuStyle").c_str());
  Fondo = ini.get(kSection, "Fondo");
  Impresora = ini.get(kSection, "Impresora");
  if (Scale < 80 || Scale > 150) Scale = 100;
  if (MenuStyle < 1 || MenuStyle > 4) MenuStyle = 4;
  return *this;
}

TParametros& TParametros::Save() {
  const std::string path = settingsFile();
  std::error_code ec;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
  IniFile ini;
  (void)ini.load(path);
  ini.set(kSection, "Scale", std::to_string(Scale));
  ini.set(kSection, "MenuStyle", std::to_string(MenuStyle));
  if (Fondo.empty())
    ini.remove(kSection, "Fondo");
  else
    ini.set(kSection, "Fondo", Fondo);
  if (Impresora.empty())
    ini.remove(kSection, "Impresora");
  else
    ini.set(kSection, "Impresora", Impresora);
  (void)ini.save(path);  // without the rights to write it the values live until exit
  if (TPrincipal* p = oPrincipal()) p->LOADFONDO();
  return *this;
}

TParametros& oParametros() {
  static TParametros p;
  return p;
}

std::vector<std::string> installedPrinters() {
  if (testPrinters) return *testPrinters;
  std::vector<std::string> out;
  for (const QString& n : QPrinterInfo::availablePrinterNames()) out.push_back(n.toStdString());
  return out;
}

int currentPrinterIndex() { return currentIndex; }

std::string currentPrinterName() {
  auto all = installedPrinters();
  if (currentIndex >= 0 && static_cast<size_t>(currentIndex) < all.size()) return all[currentIndex];
  return {};
}

void SELECTPRINTER(std::optional<std::string> cName) {
  std::string name;
  if (!cName)
    name = oParametros().Impresora;
  else
    name = *cName;
  name = trim(name);
  if (name.empty()) return;
  auto all = installedPrinters();
  currentIndex = 0;
  for (size_t i = 0; i < all.size(); ++i)
    if (all[i] == name) currentIndex = static_cast<int>(i);
}

void RESTOREPRINTER() { currentIndex = oParametros().nPrinterIndex; }

void setPrinterListForTesting(std::optional<std::vector<std::string>> printers, int systemDefault) {
  testPrinters = std::move(printers);
  testDefault = systemDefault;
}

}  // namespace korvex::shell
