#include "operations/demo.h"

#include "invoicing/verifactu_config.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

#include "core/checkdigits.h"
#include "core/codepage.h"
#include "core/decimal.h"
#include "core/ui.h"
#include "data/catalogue.h"
#include "data/empresa.h"
#include "engine/file.h"
#include "operations/conductor_rules.h"
#include "operations/gastos_rules.h"
#include "operations/partes_rules.h"
#include "operations/portes_rules.h"
#include "operations/rules_util.h"
#include "settlements/comprobar.h"

namespace korvex::operations {
namespace {

using data::TEmpresa;
using engine::TDbf;

// A small linear congruential generator: the same sequence on every platform and
// standard library (std::uniform_int_distribution is not portable in its output).
class Rng {
 public:
  explicit Rng(uint64_t seed) : s_(seed) {}
  uint32_t next() {
    s_ = s_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(s_ >> 33);
  }
  int range(int lo, int hi) { return lo + static_cast<int>(next() % static_cast<uint32_t>(hi - lo + 1)); }
  bool chance(int percent) { return range(1, 100) <= percent; }

 private:
  uint64_t s_;
};

std::string W(std::string_view utf8) { return cp1252::fromUtf8(utf8); }
Decimal Cents(long long c) { return Decimal::fromScaled(c, 2); }
Decimal Dec(const char* text) { return Decimal::parse(text).value(); }
std::string Code(long long n, int width) { return data::ZeroFilled(n, width); }

// Appends one master record through a private cursor.
template <typename F>
bool Add(TEmpresa& e, const char* table, const char* tag, F fill) {
  auto t = e.GetClone(table, tag);
  if (!t || !t->Append()) return false;
  fill(*t);
  t->Commit();
  t->RegUnlock();
  return true;
}

// ---- identity numbers and bank accounts with valid check digits -------------------

std::string Dni(long n) {
  static const char kLetters[] = "TRWAGMYFPDXBNJZSQVHLCKE";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%08ld%c", n, kLetters[n % 23]);
  return buf;
}

// A company tax code: the letter, seven digits and the control digit.
std::string Cif(char letter, long n7) {
  char digits[16];
  std::snprintf(digits, sizeof digits, "%07ld", n7);
  int sum = 0;
  for (int i = 0; i < 7; ++i) {
    int d = digits[i] - '0';
    if (i % 2 == 0) {
      d *= 2;
      sum += d / 10 + d % 10;
    } else {
      sum += d;
    }
  }
  return std::string(1, letter) + digits + static_cast<char>('0' + (10 - sum % 10) % 10);
}

struct Cuenta {
  std::string entidad, oficina, dc, numero, iban2;
};

Cuenta MakeCuenta(const std::string& entidad, const std::string& oficina, long long numero) {
  Cuenta c;
  c.entidad = entidad;
  c.oficina = oficina;
  c.numero = Code(numero, 10);
  c.dc = CALCULARDC("00" + entidad + oficina).value() + CALCULARDC(c.numero).value();
  c.iban2 = ibanFromAccount(entidad + oficina + c.dc + c.numero).value().substr(0, 4);
  return c;
}

struct Banco {
  const char* entidad;
  const char* nombre;
  const char* bic;
};
constexpr Banco kBancos[] = {
    {"2100", "CAIXABANK", "CAIXESBBXXX"},       {"0049", "BANCO SANTANDER", "BSCHESMMXXX"},
    {"0182", "BBVA", "BBVAESMMXXX"},            {"0081", "BANCO SABADELL", "BSABESBBXXX"},
    {"2085", "IBERCAJA BANCO", "CAZRES2ZXXX"},  {"3058", "CAJAMAR CAJA RURAL", "CCRIES2AXXX"},
};

// ---- places and routes -------------------------------------------------------------

struct Lugar {
  const char* nombre;
  int kmZaragoza;  // road distance from the base
};
// Place i has code i + 1; the base (Zaragoza) is the first.
constexpr Lugar kLugares[] = {
    {"ZARAGOZA", 0},    {"MADRID", 315},   {"BARCELONA", 310}, {"VALENCIA", 310},  {"BILBAO", 305},
    {"SEVILLA", 840},   {"MURCIA", 520},   {"VALLADOLID", 410}, {"VIGO", 760},     {"LOGROÑO", 175},
    {"PAMPLONA", 175},  {"TARRAGONA", 235}, {"CASTELLÓN", 260}, {"ALMERÍA", 740},  {"LLEIDA", 150},
    {"BURGOS", 290},    {"HUESCA", 75},    {"TERUEL", 180},    {"SANTANDER", 390}, {"MÁLAGA", 800},
};
constexpr int kNumLugares = sizeof kLugares / sizeof kLugares[0];
// Towns the rigid trucks serve from the base.
constexpr int kRegionales[] = {9, 10, 11, 14, 16, 17};

struct Directa {
  int a, b, kms;
};
constexpr Directa kDirectas[] = {
    {1, 2, 620}, {1, 3, 360}, {2, 3, 350}, {1, 4, 400}, {1, 5, 530}, {1, 7, 215},
    {3, 6, 230}, {2, 11, 100}, {3, 12, 75}, {4, 18, 100}, {4, 15, 160}, {1, 19, 530},
};

int KmsRuta(int a, int b) {
  if (a == b) return 0;
  for (const auto& d : kDirectas)
    if ((d.a == a && d.b == b) || (d.a == b && d.b == a)) return d.kms;
  if (a == 0) return kLugares[b].kmZaragoza;
  if (b == 0) return kLugares[a].kmZaragoza;
  return (kLugares[a].kmZaragoza + kLugares[b].kmZaragoza) * 9 / 10;
}

std::string CodLugar(int i) { return Code(i + 1, 6); }

// ---- master data -------------------------------------------------------------------

struct Cliente {
  const char* nombre;
  const char* poblacion;
  const char* provincia;
  const char* cpostal;
  const char* material;
  const char* fpago;
  bool descuento;
};
constexpr Cliente kClientes[] = {
    {"HARINERAS DEL JALÓN, S.A.", "LA ALMUNIA DE DOÑA GODINA", "ZARAGOZA", "50100", "HARINA EN SACOS", "002", false},
    {"CONSERVAS LA RIBERA, S.L.", "TUDELA", "NAVARRA", "31500", "CONSERVAS VEGETALES", "004", false},
    {"PAPELERA DEL GÁLLEGO, S.A.", "ZUERA", "ZARAGOZA", "50800", "BOBINAS DE PAPEL", "003", true},
    {"CERÁMICAS LEVANTE, S.L.", "VILA-REAL", "CASTELLÓN", "12540", "PAVIMENTO CERÁMICO", "005", false},
    {"FRUTAS HERMANOS ALCUBIERRE, S.L.", "FRAGA", "HUESCA", "22520", "FRUTA FRESCA", "001", false},
    {"DISTRIBUCIONES MONCAYO, S.A.", "TARAZONA", "ZARAGOZA", "50500", "BEBIDAS PALETIZADAS", "002", false},
    {"AGROPIENSOS CINCA, S.COOP.", "MONZÓN", "HUESCA", "22400", "PIENSO ENSACADO", "006", false},
    {"MUEBLES DEL BAJO ARAGÓN, S.L.", "ALCAÑIZ", "TERUEL", "44600", "MUEBLE EMBALADO", "004", false},
    {"LOGÍSTICA CENTRO PENINSULAR, S.A.", "GETAFE", "MADRID", "28906", "PALETS DE PAQUETERÍA", "005", true},
    {"QUÍMICAS DEL NORTE, S.A.", "BARAKALDO", "BIZKAIA", "48901", "PRODUCTO QUÍMICO ENVASADO", "003", false},
    {"VINOS DE LA RIOJA ALTA, S.A.", "HARO", "LA RIOJA", "26200", "VINO EMBOTELLADO", "002", false},
    {"HIERROS Y PERFILES DEL EBRO, S.L.", "UTEBO", "ZARAGOZA", "50180", "PERFILES DE ACERO", "004", false},
};
constexpr int kNumClientes = sizeof kClientes / sizeof kClientes[0];

struct Persona {
  const char* nombre;
  const char* poblacion;
  const char* cpostal;
};
constexpr Persona kConductores[] = {
    {"JAVIER MARTÍNEZ LAHOZ", "ZARAGOZA", "50010"},   {"ANTONIO GARCÍA BERNAL", "UTEBO", "50180"},
    {"MIGUEL ÁNGEL SOLER PUEYO", "ZUERA", "50800"},  {"DAVID LÓPEZ ARTIGAS", "ZARAGOZA", "50015"},
    {"JOSÉ LUIS NAVARRO GIL", "CALATAYUD", "50300"}, {"RAÚL PÉREZ CASTÁN", "ALAGÓN", "50630"},
    {"FRANCISCO RUIZ ESCO", "ZARAGOZA", "50007"},    {"PEDRO SANZ MARTÍN", "CUARTE DE HUERVA", "50410"},
};
constexpr int kNumConductores = sizeof kConductores / sizeof kConductores[0];

struct Vehiculo {
  const char* matricula;
  const char* descri;
  long kmInicial;
};
constexpr Vehiculo kCamiones[] = {
    {"1234 LBC", "TRACTORA 4X2 500 CV", 412350},  {"5678 LFD", "TRACTORA 4X2 480 CV", 298760},
    {"2345 LKP", "TRACTORA 4X2 500 CV", 187420},  {"8765 MBR", "TRACTORA 4X2 460 CV", 64310},
    {"4321 KZT", "CAMIÓN RÍGIDO 3 EJES LONA", 356900}, {"9876 LJS", "CAMIÓN RÍGIDO 2 EJES CAJA", 221045},
};
constexpr int kNumCamiones = sizeof kCamiones / sizeof kCamiones[0];
constexpr int kNumTractoras = 4;  // the first four pull a trailer; the rest are rigid
constexpr Vehiculo kRemolques[] = {
    {"R-1234-BCD", "SEMIRREMOLQUE LONA 13,6 M", 0}, {"R-5678-BDF", "SEMIRREMOLQUE FRIGORÍFICO", 0},
    {"R-2468-BFH", "SEMIRREMOLQUE LONA MEGA", 0},   {"R-1357-BGK", "SEMIRREMOLQUE PLATAFORMA", 0},
};
constexpr int kNumRemolques = sizeof kRemolques / sizeof kRemolques[0];

struct Concepto {
  const char* nombre;
  const char* grupo;
  bool contado, repartir;
  const char* proveed;
};
// Codes 000001...; the document generator refers to them by these positions.
enum { kGasoil, kAdblue, kManoObra, kRepuestos, kNeumaticos, kItv, kPeajes, kMultas, kSeguro,
       kAmortiz, kComidas, kImpuesto, kLavado, kParking };
constexpr Concepto kConceptos[] = {
    {"GASOIL", "01", true, false, "000001"},
    {"ADBLUE", "01", true, false, "000001"},
    {"MANO DE OBRA TALLER", "02", false, false, "000002"},
    {"REPUESTOS Y FILTROS", "03", false, false, "000002"},
    {"NEUMÁTICOS", "04", false, false, "000003"},
    {"ITV Y REVISIONES", "05", false, false, "000007"},
    {"PEAJES DE AUTOPISTA", "06", true, false, "000004"},
    {"MULTAS Y SANCIONES", "07", false, false, ""},
    {"SEGURO DEL VEHÍCULO", "08", false, true, "000005"},
    {"AMORTIZACIÓN", "09", false, false, ""},
    {"COMIDAS Y ALOJAMIENTO", "11", true, false, "000006"},
    {"IMPUESTO DE CIRCULACIÓN", "12", false, true, ""},
    {"LAVADO DE VEHÍCULO", "13", true, false, "000001"},
    {"APARCAMIENTO", "13", true, false, "000006"},
};
std::string CodConcepto(int i) { return Code(i + 1, 6); }

bool CrearMaestros(TEmpresa& e, const Date& hoy) {
  bool ok = true;
  {
    auto c = e.GetConfig();
    c->GoTop();
    if (c->Eof() || !c->RegLock()) return false;
    c->PutText("EMPRESA", W("TRANSPORTES DEMO EBRO, S.L."));
    c->PutText("RAZON", W("TRANSPORTES DEMO EBRO, S.L."));
    c->PutText("DOMICILIO", W("POLÍGONO PLAZA, CALLE B, NAVE 12"));
    c->PutText("POBLACION", "ZARAGOZA");
    c->PutText("PROVINCIA", "ZARAGOZA");
    c->PutText("CPOSTAL", "50197");
    c->PutText("NIF", Cif('B', 5012345));
    c->PutText("TELEFONO", "976 000 000");
    c->PutText("EMAIL", "administracion@transportes-demo.example");
    c->PutNumber("TIPOIVA", Decimal(21));
    c->PutNumber("TIPOIRPF", Decimal(0));
    c->PutText("REVISARKM", "S");
    // Vehicle types, so the trucks and trailers windows show theirs.
    c->PutText("TIPOVEHIC0", "TRACTORA");
    c->PutText("TIPOVEHIC1", W("CAMIÓN RÍGIDO"));
    c->PutText("TIPOVEHIC2", "SEMIRREMOLQUE");
    c->Commit();
    c->RegUnlock();
  }
  if (e.oDB && e.oDB->Connected()) {
    // The invoicing records of the demo go to the agency's test environment; transport
    // for clients of other countries is not subject to Spanish VAT (N2).
    invoicing::AjustesVerifactu a;
    a.lPruebas = true;
    a.cCausaTipoCero = "N2";
    a.cNombreProductor = "KORVEX SOFTWARE, S.L.";
    a.cNifProductor = Cif('B', 5099999);
    a.cNumeroInstalacion = "DEMO-1";
    if (!invoicing::GuardarAjustes(*e.oDB, a)) return false;
  }
  e.UpdateName();

  struct FPago {
    const char *codigo, *nombre, *tipo;
    int envios, d1, entre;
  };
  const FPago fpagos[] = {
      {"001", "CONTADO", "C", 1, 0, 0},           {"002", "RECIBO A 30 DÍAS", "R", 1, 30, 0},
      {"003", "RECIBO A 60 DÍAS", "R", 1, 60, 0}, {"004", "GIRO A 30 Y 60 DÍAS", "G", 2, 30, 30},
      {"005", "TRANSFERENCIA A 30 DÍAS", "I", 1, 30, 0}, {"006", "PAGARÉ A 90 DÍAS", "P", 1, 90, 0},
  };
  for (const auto& f : fpagos)
    ok &= Add(e, "TABLAS", "CODIGO", [&](TDbf& t) {
      t.PutText("TIPO", "FP");
      t.PutText("CODIGO", f.codigo);
      t.PutText("NOMBRE", W(f.nombre));
      t.PutText("TIPOEFEC", f.tipo);
      t.PutNumber("NENVIOS", Decimal(f.envios));
      t.PutNumber("D1VEN", Decimal(f.d1));
      t.PutNumber("DENTRE", Decimal(f.entre));
    });

  ok &= Add(e, "TABLAS", "CODIGO", [&](TDbf& t) {
    t.PutText("TIPO", "SF");
    t.PutText("CODIGO", "001");
    t.PutText("NOMBRE", W("FACTURAS DE PORTES"));
    // Invoices are numbered within the series' period: the current year.
    t.PutText("PFACTURA", hoy.dtos().substr(2, 2));
  });

  struct Pais {
    const char *codigo, *nombre, *moneda, *cambio;
  };
  const Pais paises[] = {
      {"000", "ESPAÑA", "EUR", "1"},   {"001", "FRANCIA", "EUR", "1"},     {"002", "PORTUGAL", "EUR", "1"},
      {"003", "ALEMANIA", "EUR", "1"}, {"004", "ITALIA", "EUR", "1"},      {"005", "SUIZA", "CHF", "1.065"},
      {"006", "MARRUECOS", "MAD", "0.092"}, {"007", "REINO UNIDO", "GBP", "1.18"},
  };
  for (const auto& p : paises)
    ok &= Add(e, "TABLAS", "CODIGO", [&](TDbf& t) {
      t.PutText("TIPO", "PA");
      t.PutText("CODIGO", p.codigo);
      t.PutText("NOMBRE", W(p.nombre));
      t.PutText("MONEDA", p.moneda);
      t.PutNumber("PRECIO", Dec(p.cambio));
    });

  for (int i = 0; i < kNumLugares; ++i)
    ok &= Add(e, "TABLAS", "CODIGO", [&](TDbf& t) {
      t.PutText("TIPO", "RU");
      t.PutText("CODIGO", CodLugar(i));
      t.PutText("NOMBRE", W(kLugares[i].nombre));
      t.PutText("PAIS", "000");
    });

  // Route prices: a general price for every trip from and to the base, and the
  // negotiated prices of three clients on the main corridors. Other routes are priced
  // by the kilometre bands.
  auto precioGeneral = [](int kms) { return Decimal((kms * 165 / 100 + 120 + 4) / 5 * 5); };
  for (int i = 1; i < kNumLugares; ++i)
    for (auto [o, d] : {std::pair{0, i}, std::pair{i, 0}})
      ok &= Add(e, "TABLAS", "PRECIO", [&](TDbf& t) {
        t.PutText("TIPO", "PR");
        t.PutText("CODIGO", CodLugar(o));
        t.PutText("DESTINO", CodLugar(d));
        t.PutNumber("PRECIO", precioGeneral(KmsRuta(o, d)));
        t.PutNumber("KMS", Decimal(KmsRuta(o, d)));
      });
  for (int cli : {1, 3, 12})
    for (int dest : {1, 2, 3, 4})
      ok &= Add(e, "TABLAS", "PRECIO", [&](TDbf& t) {
        t.PutText("TIPO", "PR");
        t.PutText("CODCLI", Code(cli, 6));
        t.PutText("CODIGO", CodLugar(0));
        t.PutText("DESTINO", CodLugar(dest));
        t.PutNumber("PRECIO", precioGeneral(KmsRuta(0, dest)) * Decimal(95) / Decimal(100));
        t.PutNumber("KMS", Decimal(KmsRuta(0, dest)));
      });

  struct Banda {
    const char *hasta, *p1, *p2, *p3;
  };
  const Banda bandas[] = {
      {"00000100", "1.90", "1.75", "1.60"}, {"00000200", "1.60", "1.48", "1.36"},
      {"00000300", "1.45", "1.33", "1.22"}, {"00000500", "1.32", "1.22", "1.12"},
      {"00000800", "1.22", "1.13", "1.04"}, {"00001200", "1.15", "1.06", "0.98"},
      {"00002500", "1.10", "1.01", "0.93"},
  };
  for (const auto& b : bandas)
    ok &= Add(e, "PRECKM", "HASTAKM", [&](TDbf& t) {
      t.PutText("HASTAKM", b.hasta);
      t.PutNumber("PRECIO1", Dec(b.p1));
      t.PutNumber("PRECIO2", Dec(b.p2));
      t.PutNumber("PRECIO3", Dec(b.p3));
    });

  // The company's banks and every client's account.
  for (int i = 0; i < 2; ++i) {
    const Cuenta c = MakeCuenta(kBancos[4 - i * 2].entidad, i == 0 ? "0100" : "7342", 2000113450 + i * 7771);
    ok &= Add(e, "BANCOS", "CODIGO", [&](TDbf& t) {
      t.PutText("TIPO", "B");
      t.PutText("CODIGO", Code(i + 1, 6));
      t.PutText("NOMBRE", kBancos[4 - i * 2].nombre);
      t.PutText("POBLACION", "ZARAGOZA");
      t.PutText("PROVINCIA", "ZARAGOZA");
      t.PutText("CPOSTAL", "50004");
      t.PutText("IBAN", c.iban2);
      t.PutText("ENTIDAD", c.entidad);
      t.PutText("OFICINA", c.oficina);
      t.PutText("CTRDIG", c.dc);
      t.PutText("CUENTA", c.numero);
      t.PutText("BIC", kBancos[4 - i * 2].bic);
      t.PutText("SUFIJO", "000");
    });
  }
  for (int i = 0; i < kNumClientes; ++i) {
    const Cliente& k = kClientes[i];
    const std::string codigo = Code(i + 1, 6);
    ok &= Add(e, "CLIENT", "CODIGO", [&](TDbf& t) {
      t.PutText("CODIGO", codigo);
      t.PutText("NOMBRE", W(k.nombre));
      t.PutText("RAZON", W(k.nombre));
      t.PutText("NIF", Cif(i % 3 == 0 ? 'A' : 'B', 1000000 + 731 * (i + 11) * (i + 7)));
      t.PutText("DOMICILIO", W(std::string("POLÍGONO INDUSTRIAL, PARCELA ") + std::to_string(3 + i * 4)));
      t.PutText("POBLACION", W(k.poblacion));
      t.PutText("PROVINCIA", W(k.provincia));
      t.PutText("CPOSTAL", k.cpostal);
      t.PutText("PAIS", "000");
      t.PutText("CONTACTO", W("DPTO. DE LOGÍSTICA"));
      t.PutText("TELEFONO1", std::string("9") + std::to_string(41 + i) + " 000 0" + std::to_string(10 + i));
      t.PutText("EMAIL", "logistica@cliente" + std::to_string(i + 1) + ".example");
      t.PutText("FACTURAS", "1");
      t.PutText("FPAGO", k.fpago);
      t.PutText("AVISAR", i == 9 ? "S" : "N");
      t.PutText("DIAPAGO1", i % 4 == 1 ? "25" : "");
      t.PutText("FACTMAIL", i % 2 == 0 ? "S" : "N");
      if (i == 9)
        t.PutText("OBSERVA", W("Mercancía ADR: el conductor debe llevar el certificado y los paneles naranja."));
    });
    const Banco& b = kBancos[i % 6];
    const Cuenta c = MakeCuenta(b.entidad, Code(1000 + 137 * i, 4), 1000200300LL + 98765LL * i);
    ok &= Add(e, "BANCOS", "CODIGO", [&](TDbf& t) {
      t.PutText("TIPO", "C");
      t.PutText("CODCLI", codigo);
      t.PutText("CODIGO", "000001");
      t.PutText("NOMBRE", b.nombre);
      t.PutText("POBLACION", W(k.poblacion));
      t.PutText("PROVINCIA", W(k.provincia));
      t.PutText("CPOSTAL", k.cpostal);
      t.PutText("IBAN", c.iban2);
      t.PutText("ENTIDAD", c.entidad);
      t.PutText("OFICINA", c.oficina);
      t.PutText("CTRDIG", c.dc);
      t.PutText("CUENTA", c.numero);
      t.PutText("BIC", b.bic);
    });
  }

  const char* proveedores[] = {
      "ESTACIÓN DE SERVICIO LA CARTUJA, S.L.", "TALLERES MECÁNICOS ARRABAL, S.L.",
      "NEUMÁTICOS VALDEFIERRO, S.L.",          "PEAJES DE AUTOPISTA (VARIOS)",
      "CORREDURÍA DE SEGUROS SALDUBA, S.L.",   "RESTAURANTES Y HOSTALES (VARIOS)",
      "ESTACIÓN ITV PLAZA, S.A.",
  };
  for (int i = 0; i < 7; ++i)
    ok &= Add(e, "PROVEE", "CODIGO", [&](TDbf& t) {
      t.PutText("CODIGO", Code(i + 1, 6));
      t.PutText("NOMBRE", W(proveedores[i]));
      t.PutText("RAZON", W(proveedores[i]));
      t.PutText("NIF", Cif('B', 5020000 + 1013 * i));
      t.PutText("POBLACION", "ZARAGOZA");
      t.PutText("PROVINCIA", "ZARAGOZA");
      t.PutText("PAIS", "000");
      t.PutText("FPAGO", i == 0 ? "005" : "001");
    });

  for (int i = 0; i < kNumConductores; ++i)
    ok &= Add(e, "CONDUC", "CODIGO", [&](TDbf& t) {
      t.PutText("CODIGO", Code(i + 1, 6));
      t.PutText("NOMBRE", W(kConductores[i].nombre));
      t.PutText("DOMICILIO", W("CALLE MAYOR, ") + std::to_string(10 + 7 * i));
      t.PutText("POBLACION", W(kConductores[i].poblacion));
      t.PutText("CPOSTAL", kConductores[i].cpostal);
      t.PutText("PROVINCIA", "ZARAGOZA");
      t.PutText("NIF", Dni(17234567L + 1234567L * i));
      t.PutText("TELEFONO1", "6" + std::to_string(10 + i) + " 000 0" + std::to_string(20 + i));
    });

  for (int i = 0; i < kNumCamiones; ++i)
    ok &= Add(e, "CAMION", "CODIGO", [&](TDbf& t) {
      t.PutText("TIPO", "C");
      t.PutText("CODIGO", Code(i + 1, 4));
      t.PutText("MATRICULA", kCamiones[i].matricula);
      t.PutText("DESCRI", W(kCamiones[i].descri));
      t.PutText("TIPOVEHICU", i < kNumTractoras ? "0" : "1");
    });
  for (int i = 0; i < kNumRemolques; ++i)
    ok &= Add(e, "CAMION", "CODIGO", [&](TDbf& t) {
      t.PutText("TIPO", "R");
      t.PutText("CODIGO", Code(i + 1, 4));
      t.PutText("MATRICULA", kRemolques[i].matricula);
      t.PutText("DESCRI", W(kRemolques[i].descri));
      t.PutText("TIPOVEHICU", "2");
    });

  for (size_t i = 0; i < sizeof kConceptos / sizeof kConceptos[0]; ++i)
    ok &= Add(e, "CONCEP", "CODIGO", [&](TDbf& t) {
      const Concepto& c = kConceptos[i];
      t.PutText("CODIGO", CodConcepto(static_cast<int>(i)));
      t.PutText("NOMBRE", W(c.nombre));
      t.PutText("PROVEED", c.proveed);
      t.PutText("CONTADO", c.contado ? "S" : "N");
      t.PutText("EXPLOT", c.grupo);
      t.PutText("CTRLSTOCK", "N");
      t.PutText("REPARTIR", c.repartir ? "S" : "N");
    });
  return ok;
}

// ---- documents -----------------------------------------------------------------------

std::string Periodo(const Date& d) { return Code(d.year() % 100, 2); }

class Generador {
 public:
  Generador(TEmpresa& e, data::ProgressSink& sink, const Date& hoy)
      : e_(e), sink_(sink), hoy_(hoy), rng_(20250301) {
    desde_ = hoy.firstDayOfMonth().addMonths(-2);
    for (int i = 0; i < kNumCamiones; ++i) {
      km_[i] = kCamiones[i].kmInicial;
      libre_[i] = desde_;
      posicion_[i] = 0;
    }
  }

  bool Run() {
    if (!Seguros()) return false;
    const int total = hoy_ - desde_ + 1;
    int mesActual = desde_.month();
    for (Date d = desde_; d <= hoy_; d = d.addDays(1)) {
      if (d.month() != mesActual) {
        if (!CierreMes(d.addDays(-1))) return false;
        mesActual = d.month();
      }
      if (d.day() == 1) sink_.label("Documentos de " + Date::monthName(d.month()) + " de " + std::to_string(d.year()));
      sink_.progress(d - desde_ + 1, total);
      if (d.dayOfWeek() >= 6) continue;
      for (int t = 0; t < kNumCamiones; ++t)
        if (libre_[t] <= d && !Viaje(t, d)) return false;
    }
    return CierreMes(hoy_);
  }

  int partes = 0, portes = 0, gastos = 0;

 private:
  // One round trip of truck t leaving on day d: a trip sheet with its freight notes,
  // the trip's expenses, now and then another charge on a note.
  bool Viaje(int t, const Date& d) {
    const bool tractora = t < kNumTractoras;
    const int origen = posicion_[t];
    int destino;
    int vuelta = -1;  // the loaded return leg, when there is one
    int fin = 0;      // where the truck ends; empty legs go back to the base
    if (tractora) {
      do destino = rng_.range(0, kNumLugares - 1);
      while (destino == origen || KmsRuta(origen, destino) < 150);
      if (rng_.chance(70)) {
        vuelta = rng_.chance(60) ? 0 : rng_.range(0, kNumLugares - 1);
        if (vuelta == destino) vuelta = 0;
        fin = vuelta;
      }
    } else {
      destino = kRegionales[rng_.range(0, 5)];
      if (rng_.chance(40)) vuelta = 0;  // a regional delivery that brings a load back
    }
    const int kmIda = KmsRuta(origen, destino);
    const int kmVuelta = KmsRuta(destino, fin);
    const int kms = kmIda + kmVuelta + rng_.range(4, 35);
    const int dias = std::max(1, (kms + 549) / 550);

    // Drivers: the truck's own, a relief driver now and then, two on the longest trips.
    int conductor = t;
    if (rng_.chance(12)) conductor = 6 + rng_.range(0, 1);
    int segundo = -1;
    if (kms > 1100 && rng_.chance(50)) segundo = conductor >= 6 ? t : 6 + rng_.range(0, 1);

    ParteDatos p;
    p.cPeriodo = Periodo(d);
    p.dFecha = d;
    p.cCamion = Code(t + 1, 4);
    p.nKmSal = Decimal(km_[t]);
    p.nKmLleg = Decimal(km_[t] + kms);
    if (tractora) {
      p.cRemolque = Code(t + 1, 4);
      p.nPorRem = 25;
      p.nPorCam = 75;
    } else {
      p.nPorRem = 0;
      p.nPorCam = 100;
    }
    p.nHoras = Decimal(dias * 9 + rng_.range(0, 3));
    auto eurKm = [](int c) { return c >= 6 ? Dec("0.080") : Decimal(); };
    p.cConductor = Code(conductor + 1, 6);
    p.nKmcSal = p.nKmSal;
    p.nKmcLleg = p.nKmLleg;
    p.nKmCond = Decimal(kms);
    p.nEurKm = eurKm(conductor);
    if (segundo >= 0) {
      p.cConducto2 = Code(segundo + 1, 6);
      p.nKmcSal2 = p.nKmSal;
      p.nKmcLleg2 = p.nKmLleg;
      p.nKmCond2 = Decimal(kms);
      p.nEurKm2 = eurKm(segundo);
    }
    if (!GuardarParte(e_, p)) return Falla("el parte del " + d.toText());
    ++partes;
    diasFuera_[conductor] += dias;
    if (segundo >= 0) diasFuera_[segundo] += dias;

    if (!Porte(p, d, origen, destino)) return false;
    if (vuelta >= 0 && !Porte(p, d.addDays(dias > 1 ? dias - 1 : 0), destino, vuelta)) return false;
    if (!GastosViaje(p, t, conductor, kms, dias)) return false;

    km_[t] += kms;
    posicion_[t] = fin;
    libre_[t] = d.addDays(dias);
    return true;
  }

  bool Porte(const ParteDatos& p, const Date& fecha, int origen, int destino) {
    const int cli = rng_.range(0, kNumClientes - 1);
    PorteDatos n;
    n.cPeriodo = p.cPeriodo;
    n.cNumero = p.cNumero;
    n.cPAlbaran = Periodo(fecha);
    n.dFAlbaran = fecha;
    n.cCmr = Code(rng_.range(100000, 999999), 7);
    n.cSerieF = "001";
    n.cCodCli = Code(cli + 1, 6);
    n.cOrigen = CodLugar(origen);
    n.cNOrigen = W(kLugares[origen].nombre);
    n.cDestino = CodLugar(destino);
    n.cNDestino = W(kLugares[destino].nombre);
    n.cMaterial = W(kClientes[cli].material);
    n.cFPago = kClientes[cli].fpago;
    Decimal precio, kms;
    if (CalculaPrecio(e_, n.cCodCli, n.cOrigen, n.cDestino, precio, kms)) {
      n.nKms = kms;
      n.nPrecio = precio;
      n.cNUnd = "VIAJE";
    } else {
      n.nKms = Decimal(KmsRuta(origen, destino));
      n.cTarifa = cli % 3 == 0 ? "1" : "2";
      n.nPrecio = PrecioKm(e_, n.nKms, n.cTarifa).value_or(n.nKms);
      n.cNUnd = "VIAJE";
    }
    n.nUnds = 1;
    if (kClientes[cli].descuento) n.nDto = 3;
    n.nTipoIva = 21;
    if (!GuardarPorte(e_, n)) return Falla("el porte del parte " + p.cNumero);
    ++portes;
    if (rng_.chance(12)) {
      OtroConcepto oc;
      if (rng_.chance(50)) {
        oc.cDescri = W("PARALIZACIÓN EN DESTINO");
        oc.nCantidad = rng_.range(1, 3);
        oc.nPrecio = 45;
      } else {
        oc.cDescri = W("CARGA Y DESCARGA");
        oc.nCantidad = 1;
        oc.nPrecio = 35;
      }
      ValidLineaOC(oc, false);
      if (!GuardarOtroConcepto(e_, n.cPAlbaran, n.cNAlbaran, oc)) return Falla("otros conceptos de un porte");
    }
    return true;
  }

  LineaGasto Linea(const Date& fecha, const std::string& cr, int vehiculo, int concepto, const Decimal& cantidad,
                   const Decimal& precio, const std::string& proveedor, long kms = 0) {
    LineaGasto l;
    l.dFecha = fecha;
    l.cCR = cr;
    l.cCamion = Code(vehiculo + 1, 4);
    l.cConcepto = CodConcepto(concepto);
    l.cDescri = W(kConceptos[concepto].nombre);
    l.nCantidad = cantidad;
    l.nPrecio = precio;
    ValidLinea(l, false);
    l.cCodPro = proveedor;
    l.nKmts = Decimal(kms);
    l.nTipoIva = 21;
    return l;
  }

  bool Documento(GastoCab& h, std::vector<LineaGasto>& lineas) {
    if (!GuardarGasto(e_, h)) return Falla("un gasto");
    ++gastos;
    for (auto& l : lineas) {
      l.cRecibo = Code(rng_.range(1, 99999), 6);
      if (!GuardarLineaGasto(e_, h, l)) return Falla("una línea del gasto " + h.cNumero);
    }
    return true;
  }

  bool GastosViaje(const ParteDatos& p, int t, int conductor, int kms, int dias) {
    GastoCab h;
    h.cPeriodo = p.cPeriodo;
    h.cConductor = Code(conductor + 1, 6);
    h.cPParte = p.cPeriodo;
    h.cNParte = p.cNumero;
    std::vector<LineaGasto> l;
    const long km = km_[t];
    const int litros = kms * (t < kNumTractoras ? 31 : 24) / 100;
    const Decimal precioLitro = Cents(128) + Decimal::fromScaled(rng_.range(0, 180), 3);
    l.push_back(Linea(p.dFecha, "C", t, kGasoil, Decimal(litros), precioLitro, "000001", km));
    if (rng_.chance(30))
      l.push_back(Linea(p.dFecha, "C", t, kAdblue, Decimal(rng_.range(20, 60)), Dec("0.69"), "000001", km));
    if (kms > 300 && rng_.chance(55))
      l.push_back(Linea(p.dFecha.addDays(dias - 1), "C", t, kPeajes, Decimal(1),
                        Cents(kms * rng_.range(6, 11)), "000004", km));
    if (dias > 1)
      l.push_back(Linea(p.dFecha, "C", t, kComidas, Decimal(dias), Cents(rng_.range(1800, 3200)), "000006", km));
    if (rng_.chance(6))
      l.push_back(Linea(p.dFecha, "C", t, kParking, Decimal(1), Cents(rng_.range(800, 1500)), "000006", km));
    return Documento(h, l);
  }

  // Insurance and road tax of the year, spread over it from the first month.
  bool Seguros() {
    GastoCab h;
    h.cPeriodo = Periodo(desde_);
    std::vector<LineaGasto> l;
    const Date de = desde_, a = desde_.addMonths(12).addDays(-1);
    auto spread = [&](const char* cr, int v, int concepto, long cents, const char* prov) {
      LineaGasto x = Linea(de, cr, v, concepto, Decimal(1), Cents(cents), prov);
      x.nTipoIva = 0;
      x.dDeFecha = de;
      x.dAFecha = a;
      l.push_back(x);
    };
    for (int t = 0; t < kNumCamiones; ++t) {
      spread("C", t, kSeguro, t < kNumTractoras ? 384000 : 296000, "000005");
      spread("C", t, kImpuesto, 42800, "");
    }
    for (int r = 0; r < kNumRemolques; ++r) spread("R", r, kSeguro, 61000, "000005");
    return Documento(h, l);
  }

  // What the end of a month brings: depreciation, the workshop, tyres now and then, an
  // inspection, and the drivers' payroll and allowances.
  bool CierreMes(const Date& fin) {
    const Date dia = std::min(fin, hoy_);
    {
      GastoCab h;
      h.cPeriodo = Periodo(dia);
      std::vector<LineaGasto> l;
      for (int t = 0; t < kNumCamiones; ++t)
        l.push_back(Linea(dia, "C", t, kAmortiz, Decimal(1), Cents(t < kNumTractoras ? 165000 : 98000), ""));
      for (int r = 0; r < kNumRemolques; ++r)
        l.push_back(Linea(dia, "R", r, kAmortiz, Decimal(1), Cents(42000), ""));
      if (!Documento(h, l)) return false;
    }
    {
      GastoCab h;
      h.cPeriodo = Periodo(dia);
      std::vector<LineaGasto> l;
      const Date taller = dia.firstDayOfMonth().addDays(rng_.range(2, 20));
      for (int n = 0; n < 2; ++n) {
        const int t = rng_.range(0, kNumCamiones - 1);
        l.push_back(Linea(std::min(taller, dia), "C", t, kManoObra, Decimal(rng_.range(2, 9)), Cents(4800), "000002",
                          km_[t]));
        l.push_back(Linea(std::min(taller, dia), "C", t, kRepuestos, Decimal(1), Cents(rng_.range(9000, 62000)),
                          "000002", km_[t]));
      }
      if (rng_.chance(60)) {
        const int r = rng_.range(0, kNumRemolques - 1);
        l.push_back(Linea(dia, "R", r, kNeumaticos, Decimal(2), Cents(rng_.range(31000, 39000)), "000003"));
        Incidencia inc;
        inc.cCR = "R";
        inc.cCamion = Code(r + 1, 4);
        inc.dFecha = dia;
        inc.cDescri = W("CAMBIO DE DOS NEUMÁTICOS");
        inc.nCantidad = 2;
        inc.nImporte = l.back().nImporte;
        if (!GuardarIncidencia(e_, inc)) return Falla("una incidencia");
      }
      const int t = rng_.range(0, kNumCamiones - 1);
      l.push_back(Linea(dia, "C", t, kLavado, Decimal(1), Cents(6500), "000001", km_[t]));
      if (!Documento(h, l)) return false;
      Incidencia inc;
      inc.cCR = "C";
      inc.cCamion = l.front().cCamion;
      inc.dFecha = l.front().dFecha;
      inc.cDescri = W("REVISIÓN EN TALLER: ACEITE Y FILTROS");
      inc.nKmts = l.front().nKmts;
      inc.nCantidad = 1;
      inc.nImporte = l[0].nImporte + l[1].nImporte;
      if (!GuardarIncidencia(e_, inc)) return Falla("una incidencia");
    }
    for (int c = 0; c < kNumConductores; ++c) {
      DatoConductor d;
      d.cConductor = Code(c + 1, 6);
      d.dFecha = dia;
      const bool fijo = c < 6;
      d.nNomina = Cents(fijo ? 168000 + 2500 * c : 95000);
      d.nSSocial = (d.nNomina * Decimal(32) / Decimal(100)).round(2);
      d.nPrimas = Cents(fijo ? rng_.range(0, 4) * 5000 : 0);
      d.nIrpf = (d.nNomina * Decimal(12) / Decimal(100)).round(2);
      d.nDias = Decimal(diasFuera_[c]);
      d.nEurDia = Cents(5200);
      d.nAnticipo = rng_.chance(30) ? Cents(30000) : Decimal();
      if (!GuardarDatoConductor(e_, d)) return Falla("los datos del conductor " + d.cConductor);
      diasFuera_[c] = 0;
    }
    return true;
  }

  bool Falla(const std::string& what) {
    sink_.log("No se pudo guardar " + what + ".\r\n");
    return false;
  }

  TEmpresa& e_;
  data::ProgressSink& sink_;
  Date hoy_, desde_;
  Rng rng_;
  long km_[kNumCamiones] = {};
  Date libre_[kNumCamiones];
  int posicion_[kNumCamiones] = {};
  int diasFuera_[kNumConductores] = {};
};

}  // namespace

bool crearEmpresaDemo(const std::string& code, data::ProgressSink& sink, Date hoy) {
  if (data::companyExists(engine::FileSystem::get(), "", code)) {
    sink.log("La empresa " + code + " ya existe.\r\n");
    return false;
  }
  // Thousands of commits, each synced to disk, made this a half-minute wait; a demo
  // company cut short by a power failure is simply made again.
  engine::TDbf::DeferredSync sinSincronizar;
  TEmpresa e;
  sink.label("Creando la empresa " + code + "...");
  if (!e.Crear(code, W("TRANSPORTES DEMO EBRO, S.L."))) {
    sink.log("No se pudo crear la empresa " + code + ".\r\n");
    return false;
  }
  bool ok = CrearMaestros(e, hoy);
  if (!ok) sink.log("No se pudieron grabar los datos maestros.\r\n");
  if (ok) {
    sink.label("Creando partes, portes y gastos de tres meses...");
    Generador g(e, sink, hoy);
    ok = g.Run();
    sink.log(std::to_string(g.partes) + " partes, " + std::to_string(g.portes) + " portes y " +
             std::to_string(g.gastos) + " gastos.\r\n");
  }
  if (ok) {
    const auto diffs = settlements::ComprobarLiquidacion(e);
    for (const auto& d : diffs) sink.log("Liquidación distinta: " + d + "\r\n");
    ok = diffs.empty();
  }
  e.Close();
  return ok;
}

}  // namespace korvex::operations
