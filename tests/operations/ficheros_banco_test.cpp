// Bank files of a remittance: each format byte for byte against records laid out by
// hand from their position tables, the SEPA XML message read back and validated against
// the published schema, and the refusals that leave an earlier file untouched.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <ostream>
#include <utility>
#include <vector>

#include "data/faulty_fs.h"
#include "operations/remesa_banco_fixture.h"
#include "operations/sepa_xml.h"

namespace korvex::testfix {
namespace {

using operations::FormatoBanco;
namespace fs = std::filesystem;

// A record from its position table: each text at its 1-based position, blanks between.
std::string R(size_t len, std::initializer_list<std::pair<size_t, std::string>> campos) {
  // Starts from len blanks, so any position no field covers stays a blank; fields are written in
  // list order, so a later field overwrites an earlier one where they overlap. For example, R(10,
  // {{3, "AB"}}) gives "  AB      " followed by CRLF, 12 bytes in all.
  std::string s(len, ' ');
  for (const auto& [pos, t] : campos) {
    // The check only reports the overflow and the test goes on. replace inserts the whole text, so
    // a field that runs past len makes the record longer than len instead of cutting the field.
    EXPECT_LE(pos - 1 + t.size(), len) << "field at " << pos << " overflows the record";
    s.replace(pos - 1, t.size(), t);
  }
  // Each record ends in CRLF, so a 600-byte SEPA record takes 602 bytes in the file. The record
  // offsets used in the due-date test rely on this.
  return s + "\r\n";
}

// "" when equal, else where they first differ: the record and the position in it.
std::string Diferencia(const std::string& esperado, const std::string& obtenido) {
  // i ends as the length of the common prefix: the first index where the two strings differ, or
  // the end of the shorter one.
  size_t i = 0;
  while (i < esperado.size() && i < obtenido.size() && esperado[i] == obtenido[i]) ++i;
  // The strings count as equal only when both are used up at the same index. When one is a prefix
  // of the other, the function reports a difference, with "(fin)" on the side that ended.
  if (i == esperado.size() && i == obtenido.size()) return "";
  // Searches back from i-1 for the CRLF that closes the previous record. With 600-byte records and
  // a first difference at i = 605, rfind finds 600 and desde is 602, so the reported position is
  // 605 - 602 + 1 = 4.
  const size_t inicio = esperado.rfind("\r\n", i == 0 ? 0 : i - 1);
  // When the difference is at index 0, or no CRLF comes before it, the difference lies in the
  // first record.
  const size_t desde = inicio == std::string::npos || i == 0 ? 0 : inicio + 2;
  size_t registro = 1;
  // Counts the CRLFs before the start of the differing record. In the example above, one CRLF at
  // 600 gives record 2.
  for (size_t k = 0; k < desde; ++k) registro += esperado.compare(k, 2, "\r\n") == 0;
  // Shows up to 20 bytes from the differing index, in quotes, so a mismatch can be read without
  // dumping the whole file.
  auto trozo = [&](const std::string& s) { return i < s.size() ? "'" + s.substr(i, 20) + "'" : std::string("(fin)"); };
  // The first four bytes of the expected record hold its type code, for example "0119" or "5180",
  // so the message tells which kind of record differs.
  return "record " + std::to_string(registro) + " (" + esperado.substr(desde, 4) + "), position " +
         std::to_string(i - desde + 1) + ": expected " + trozo(esperado) + ", got " + trozo(obtenido);
}

// These values are shared by the expected records of all three flat formats, so a change in the
// company fixture only needs to be made here.
const std::string kAcreedor = "ES11001B12345674";
const std::string kEmpresa = "TRANSPORTES ROBLEDO SL";
const std::string kPres = "B12345674001";

// SEPA flat layout: header 01, then for each collection date a 02 header, one 03 per debit and a
// 04 total. After the last date come a 05 creditor total and a 99 file total. In the first 04,
// 12345 + 10 = 12355 cents over 2 debits and 4 records (02, 03, 03, 04). The 05 total is 12355 +
// 350050 = 362405 over 9 records, and the 99 total counts 11 records with 01 and 99.
TEST_F(RemesaBancoTest, SepaPlanoByteForByte) {
  // Record type prefixes that repeat in every date group.
  const std::string cab = "0219154002", deb = "0319154003";
  const std::string esperado =
      R(600, {{1, "0119154001"}, {11, kAcreedor}, {46, kEmpresa}, {116, "20240301"},
              {124, "PRE2024030110111234567001B12345674"}, {159, "2100"}, {163, "0418"}}) +
      // 5 March: receivables 1 and 3.
      R(600, {{1, cab}, {11, kAcreedor}, {46, "20240305"}, {54, kEmpresa}, {266, "ES9121000418450200051332"}}) +
      R(600, {{1, deb}, {11, "000010/24-20240220-000001"}, {46, "CL000001B98765432"}, {81, "RCUR"},
              {89, "00000012345"}, {100, "20091031"}, {108, "BSCHESMMXXX"},
              {119, "CONSTRUCCIONES MU\xD1OZ P\xC9REZ SL"}, {189, "C/ MAYOR, 3"}, {239, "05001    \xC1VILA"},
              {289, "\xC1VILA"}, {329, "ES"}, {403, "A"}, {404, "ES7000491500010512345678"},
              {442, "CORRESPONDIENTE A LA FACTURA N.000010/24 DE FECHA 20/02/2024"}}) +
      R(600, {{1, deb}, {11, "000012/24-20240222-000003"}, {46, "CL000003B48000002"}, {81, "RCUR"},
              {89, "00000000010"}, {100, "20091031"}, {119, "GRUPO NORTE SL"}, {189, "CALLE RIA 1"},
              {239, "48001    BILBAO"}, {289, "VIZCAYA"}, {329, "ES"}, {403, "A"}, {404, "ES1230010001561234567890"},
              {442, "CORRESPONDIENTE A LA FACTURA N.000012/24 DE FECHA 22/02/2024"}}) +
      R(600, {{1, "04"}, {3, kAcreedor}, {38, "20240305"}, {46, "00000000000012355"}, {63, "00000002"},
              {71, "0000000004"}}) +
      // 20 March: receivables 2 (BIC of its entity) and 4.
      R(600, {{1, cab}, {11, kAcreedor}, {46, "20240320"}, {54, kEmpresa}, {266, "ES9121000418450200051332"}}) +
      R(600, {{1, deb}, {11, "000011/24-20240221-000002"}, {46, "CL000002A28000001"}, {81, "RCUR"},
              {89, "00000100000"}, {100, "20091031"}, {108, "BBVAESMMXXX"}, {119, "TRANSPORTES LOPEZ SA"},
              {189, "AV. CASTILLA 10"}, {239, "28001    MADRID"}, {289, "MADRID"}, {329, "ES"}, {403, "A"},
              {404, "ES8501826023870201542189"},
              {442, "CORRESPONDIENTE A LA FACTURA N.000011/24 DE FECHA 21/02/2024"}}) +
      R(600, {{1, deb}, {11, "000013/24-20240223-000004"}, {46, "CL000004A41000003"}, {81, "RCUR"},
              {89, "00000250050"}, {100, "20091031"}, {108, "CAIXESBBXXX"}, {119, "ALMACENES SUR"},
              {189, "POL. IND. 7"}, {239, "41001    SEVILLA"}, {289, "SEVILLA"}, {329, "ES"}, {403, "A"},
              {404, "ES7921000813610123456789"},
              {442, "CORRESPONDIENTE A LA FACTURA N.000013/24 DE FECHA 23/02/2024"}}) +
      R(600, {{1, "04"}, {3, kAcreedor}, {38, "20240320"}, {46, "00000000000350050"}, {63, "00000002"},
              {71, "0000000004"}}) +
      R(600, {{1, "05"}, {3, kAcreedor}, {38, "00000000000362405"}, {55, "00000004"}, {63, "0000000009"}}) +
      R(600, {{1, "99"}, {3, "00000000000362405"}, {20, "00000004"}, {28, "0000000011"}});

  // The fixture's escribir produces the file for the remittance the fixture sets up; ruta() with
  // no argument names remesa.txt.
  const operations::ResultadoFichero r = escribir(FormatoBanco::kSepaPlano, ruta());
  ASSERT_TRUE(r.lHecho) << r.cError;
  // Diferencia is compared with "" so that a failure prints the record and position instead of two
  // 6,622-byte strings.
  EXPECT_EQ(Diferencia(esperado, leer(ruta())), "");
  // The summary formats the total Spanish style, with dots for thousands and a comma for decimals,
  // and separates its lines with CRLF.
  EXPECT_EQ(r.Resumen(), "NºRecibos:    4\r\nNºRegistros:   11\r\nTotal euros:     3.624,05");
  // After a successful write, no file named remesa.txt.$$$ may remain beside the output.
  EXPECT_FALSE(fs::exists(ruta("remesa.txt.$$$")));
}

// Norma 19 uses 162-byte records: 5180 presenter header, then per due date a 5380 header, three
// records per debit (5680, 5681, 5686) and a 5880 total. The file ends with 5980. Each 5880 counts
// 1 + 3·2 + 1 = 8 records. The 5980 counts 2 groups at position 69, 4 debits and 1 + 8 + 8 + 1 =
// 18 records.
TEST_F(RemesaBancoTest, Norma19ByteForByte) {
  // The due date is written DDMMYY, six digits, unlike the eight-digit dates of the SEPA layout.
  auto cab = [&](const char* vto) {
    return R(162, {{1, "5380"}, {5, kPres}, {17, "010324"}, {23, vto}, {29, kEmpresa},
                   {69, "21000418450200051332"}, {97, "01"}});
  };
  // Norma 19 writes names as they are stored: no upper case.
  auto debito = [&](const char* cli, const std::string& nombre, const char* ccc, const char* cents, const char* fact,
                    const char* ffact, const std::string& razon, const char* dom, const std::string& pob,
                    const char* cp) {
    // The reference is the client code padded to 12 characters. The same value goes at position 17
    // of all three records of one debit.
    const std::string ref = std::string("000000") + cli;
    // Position 99 carries the client code twice with four zeros between them, 16 characters in
    // all.
    return R(162, {{1, "5680"}, {5, kPres}, {17, ref}, {29, nombre}, {69, ccc}, {89, cents},
                   {99, std::string(cli) + "0000" + cli},
                   {115, std::string("CORRESPONDIENTE A LA FACTURA N\xBA") + fact + "/24"}}) +
           R(162, {{1, "5681"}, {5, kPres}, {17, ref}, {29, std::string("DE FECHA ") + ffact + " EMITIDA POR"},
                   {69, kEmpresa}}) +
           R(162, {{1, "5686"}, {5, kPres}, {17, ref}, {29, razon}, {69, dom}, {109, pob}, {144, cp}});
  };
  // Stored in mixed case with Latin-1 letters. It appears on both the first record and the address
  // record, which checks that neither is upper-cased.
  const std::string nombre1 = "Construcciones Mu\xF1oz P\xE9rez SL";
  const std::string esperado =
      R(162, {{1, "5180"}, {5, kPres}, {17, "010324"}, {29, kEmpresa}, {89, "2100"}, {93, "0418"}}) +
      cab("050324") +
      debito("000001", nombre1, "00491500010512345678", "0000012345", "000010", "20/02/2024", nombre1,
             "C/ Mayor, 3", "\xC1vila", "05001") +
      debito("000003", "GRUPO NORTE SL", "30010001561234567890", "0000000010", "000012", "22/02/2024",
             "GRUPO NORTE SL", "CALLE RIA 1", "BILBAO", "48001") +
      R(162, {{1, "5880"}, {5, kPres}, {89, "0000012355"}, {105, "0000000002"}, {115, "0000000008"}}) +
      cab("200324") +
      debito("000002", "TRANSPORTES LOPEZ SA", "01826023870201542189", "0000100000", "000011", "21/02/2024",
             "TRANSPORTES LOPEZ SA", "AV. CASTILLA 10", "MADRID", "28001") +
      // The address record names the client by his business name.
      debito("000004", "ALMACENES SUR", "21000813610123456789", "0000250050", "000013", "23/02/2024",
             "ALMACENES DEL SUR SA", "POL. IND. 7", "SEVILLA", "41001") +
      R(162, {{1, "5880"}, {5, kPres}, {89, "0000350050"}, {105, "0000000002"}, {115, "0000000008"}}) +
      R(162, {{1, "5980"}, {5, kPres}, {69, "0002"}, {89, "0000362405"}, {105, "0000000004"}, {115, "0000000018"}});

  // The writer's record count has to match the 18 written into the 5980 total.
  const operations::ResultadoFichero r = escribir(FormatoBanco::kNorma19, ruta());
  ASSERT_TRUE(r.lHecho) << r.cError;
  EXPECT_EQ(Diferencia(esperado, leer(ruta())), "");
  EXPECT_EQ(r.nRegistros, 18);
}

// Norma 58 has no address records and carries the due date on each 5670 at position 155. The 5370
// group header has no date, so both groups get the same header. Each 5870 counts 1 + 2·2 + 1 = 6
// records, and the 5970 counts 1 + 6 + 6 + 1 = 14.
TEST_F(RemesaBancoTest, Norma58ByteForByteWithoutAddressRecords) {
  auto cab = [&] {
    return R(162, {{1, "5370"}, {5, kPres}, {17, "010324"}, {29, kEmpresa}, {69, "21000418450200051332"},
                   {97, "06"}});
  };
  // Two records per receivable: 5670 with account, amount and due date, and 5671 with the invoice
  // date and the issuing company.
  auto efecto = [&](const char* cli, const std::string& nombre, const char* ccc, const char* cents, const char* fact,
                    const char* ffact, const char* vto) {
    // Same 12-character reference as in Norma 19.
    const std::string ref = std::string("000000") + cli;
    return R(162, {{1, "5670"}, {5, kPres}, {17, ref}, {29, nombre}, {69, ccc}, {89, cents},
                   {99, std::string(cli) + "0000" + cli},
                   {115, std::string("CORRESPONDIENTE A LA FACTURA N\xBA") + fact + "/24"}, {155, vto}}) +
           R(162, {{1, "5671"}, {5, kPres}, {17, ref}, {29, std::string("DE FECHA ") + ffact + " EMITIDA POR"},
                   {69, kEmpresa}});
  };
  const std::string esperado =
      R(162, {{1, "5170"}, {5, kPres}, {17, "010324"}, {29, kEmpresa}, {89, "2100"}, {93, "0418"}}) + cab() +
      efecto("000001", "Construcciones Mu\xF1oz P\xE9rez SL", "00491500010512345678", "0000012345", "000010",
             "20/02/2024", "050324") +
      efecto("000003", "GRUPO NORTE SL", "30010001561234567890", "0000000010", "000012", "22/02/2024", "050324") +
      R(162, {{1, "5870"}, {5, kPres}, {89, "0000012355"}, {105, "0000000002"}, {115, "0000000006"}}) + cab() +
      efecto("000002", "TRANSPORTES LOPEZ SA", "01826023870201542189", "0000100000", "000011", "21/02/2024",
             "200324") +
      efecto("000004", "ALMACENES SUR", "21000813610123456789", "0000250050", "000013", "23/02/2024", "200324") +
      R(162, {{1, "5870"}, {5, kPres}, {89, "0000350050"}, {105, "0000000002"}, {115, "0000000006"}}) +
      R(162, {{1, "5970"}, {5, kPres}, {69, "0002"}, {89, "0000362405"}, {105, "0000000004"}, {115, "0000000014"}});

  const operations::ResultadoFichero r = escribir(FormatoBanco::kNorma58, ruta());
  ASSERT_TRUE(r.lHecho) << r.cError;
  EXPECT_EQ(Diferencia(esperado, leer(ruta())), "");
}

// Edge cases of grouping and of the header: one receivable without a due date goes to
// the sending date, and a bank without business code gives "001".
TEST_F(RemesaBancoTest, OneReceivableWithoutDueDateIsCollectedOnTheSendingDate) {
  // Clearing NREMESA and PREMESA takes these three receivables out of the remittance, leaving only
  // 000001.
  for (const char* n : {"000002", "000003", "000004"})
    cambiarEfecto(n, [](engine::TDbf& t) {
      t.PutText("NREMESA", "");
      t.PutText("PREMESA", "");
    });
  // An empty Date leaves receivable 000001 without a due date.
  cambiarEfecto("000001", [](engine::TDbf& t) { t.PutDate("VTO", Date()); });
  const operations::ResultadoFichero r = escribir(FormatoBanco::kSepaPlano, ruta());
  ASSERT_TRUE(r.lHecho) << r.cError;
  const std::string f = leer(ruta());
  // Six records of 602 bytes: 01, one 02, one 03, one 04, 05 and 99.
  ASSERT_EQ(f.size(), 6u * 602);
  // Offset 45 inside the second record is its 1-based position 46, where the collection date goes.
  EXPECT_EQ(f.substr(602 + 45, 8), "20240301");             // record 02: the sending date
  // Record 04 starts at 3·602; its 1-based position 38 is index 37.
  EXPECT_EQ(f.substr(3 * 602, 80).substr(37, 8), "20240301");  // record 04 too
  // Position 71 of record 04 counts the group's records: 02, 03 and 04 make 3.
  EXPECT_EQ(f.substr(3 * 602 + 70, 10), "0000000003");
  // The 99 record carries the single debit of 123.45, a count of 1 debit and a count of all 6
  // records.
  EXPECT_EQ(f.substr(5 * 602, 37), std::string("99") + "00000000000012345" + "00000001" + "0000000006");
}

// The XML message, read back by an independent parser: group header, one payment
// group per date and sequence, each debit's identifiers, accounts and agents.
std::string Resumir(const std::string& xml) {
  // Prints one GrpHdr line, one PmtInf line per payment group and one " Tx" line per debit. The
  // debtor name and remittance text are wrapped in "|" so leading or trailing blanks are visible.
  // The debtor agent shows its BIC, or else its Othr/Id.
  const std::string py =
      "import sys, xml.etree.ElementTree as ET\n"
      "ns={'p':'urn:iso:std:iso:20022:tech:xsd:pain.008.001.02'}\n"
      "d=ET.parse(sys.argv[1]).getroot()\n"
      "t=lambda e,p: e.findtext(p,namespaces=ns)\n"
      "g=d.find('p:CstmrDrctDbtInitn/p:GrpHdr',ns)\n"
      "print('GrpHdr',t(g,'p:MsgId'),t(g,'p:CreDtTm'),t(g,'p:NbOfTxs'),t(g,'p:CtrlSum'),t(g,'p:InitgPty/p:Nm'))\n"
      "for p in d.findall('p:CstmrDrctDbtInitn/p:PmtInf',ns):\n"
      "  print('PmtInf',t(p,'p:ReqdColltnDt'),t(p,'p:PmtTpInf/p:SeqTp'),t(p,'p:PmtTpInf/p:LclInstrm/p:Cd'),"
      "t(p,'p:NbOfTxs'),t(p,'p:CtrlSum'),t(p,'p:CdtrAcct/p:Id/p:IBAN'),t(p,'p:CdtrAgt/p:FinInstnId/p:BIC'),"
      "t(p,'p:ChrgBr'),t(p,'p:CdtrSchmeId/p:Id/p:PrvtId/p:Othr/p:Id'))\n"
      "  for x in p.findall('p:DrctDbtTxInf',ns):\n"
      "    a=x.find('p:DbtrAgt/p:FinInstnId',ns)\n"
      "    print(' Tx',t(x,'p:PmtId/p:EndToEndId'),x.find('p:InstdAmt',ns).text,"
      "t(x,'p:DrctDbtTx/p:MndtRltdInf/p:MndtId'),t(x,'p:DrctDbtTx/p:MndtRltdInf/p:DtOfSgntr'),"
      "t(a,'p:BIC') or t(a,'p:Othr/p:Id'),'|'+t(x,'p:Dbtr/p:Nm')+'|',t(x,'p:DbtrAcct/p:Id/p:IBAN'),"
      "'|'+t(x,'p:RmtInf/p:Ustrd')+'|')\n";
  // The process id in the name keeps concurrent test processes from sharing the script and XML
  // files.
  const std::string base = testing::TempDir() + "/korvex_pain_" + std::to_string(getpid());
  // The script is written to a file and run by path, so the XML path is its first argument.
  std::ofstream(base + ".py") << py;
  // Binary mode writes the message bytes unchanged.
  std::ofstream(base + ".xml", std::ios::binary) << xml;
  std::string out;
  // stderr is merged into the output, so a Python traceback becomes the result and fails the
  // comparison. If popen fails, out stays empty.
  FILE* p = popen(("/usr/bin/python3 " + base + ".py " + base + ".xml 2>&1").c_str(), "r");
  char buf[512];
  while (p && fgets(buf, sizeof buf, p)) out += buf;
  if (p) pclose(p);
  // Both temporaries are removed whatever the script printed.
  std::remove((base + ".py").c_str());
  std::remove((base + ".xml").c_str());
  return out;
}

// xmllint's verdict against the published schema, kept beside the checkout ("" when valid).
std::string ErroresEsquema(const std::string& file) {
  // The schema is looked up beside the directory that sourceDir() returns, under
  // shared/schemas/sepa.
  const std::string schema =
      (fs::path(korvex_test_paths::sourceDir()).parent_path() / "shared/schemas/sepa/pain.008.001.02.xsd").string();
  std::string out;
  // --nonet keeps xmllint from fetching anything over the network, and --noout leaves only
  // diagnostics in the output. The paths are wrapped in single quotes for the shell.
  FILE* p = popen(("xmllint --noout --nonet --schema '" + schema + "' '" + file + "' 2>&1").c_str(), "r");
  char buf[512];
  while (p && fgets(buf, sizeof buf, p)) out += buf;
  // pclose returns the command's exit status. A failed popen becomes -1, so it is also reported as
  // an error.
  const int rc = p ? pclose(p) : -1;
  // A nonzero status with no output still yields a non-empty string, so the test's comparison with
  // "" fails.
  return rc == 0 ? "" : (out.empty() ? "xmllint failed" : out);
}

// Payment groups split by collection date and sequence type. Both 5 March debits are FRST, so they
// form one group with a control sum of 123.45 + 0.10 = 123.55. On 20 March, client 2's debit is
// RCUR and goes in its own group. Client 3's account has no BIC, so its agent reads NOTPROVIDED.
// Names are transliterated, Muñoz becoming Munoz.
TEST_F(RemesaBancoTest, SepaXmlReadBackAndValid) {
  const operations::ResultadoFichero r = escribir(FormatoBanco::kSepaXml, ruta("remesa.xml"));
  ASSERT_TRUE(r.lHecho) << r.cError;
  EXPECT_EQ(ErroresEsquema(ruta("remesa.xml")), "");
  // Every payment group carries the same creditor IBAN, creditor BIC, SLEV charge bearer and
  // creditor scheme identifier.
  const std::string pmt = " ES9121000418450200051332 CAIXESBBXXX SLEV " + kAcreedor + "\n";
  EXPECT_EQ(Resumir(leer(ruta("remesa.xml"))),
            "GrpHdr PRE2024030110111234567001B12345674 2024-03-01T10:11:12 4 3624.05 TRANSPORTES ROBLEDO SL\n"
            "PmtInf 2024-03-05 FRST CORE 2 123.55" + pmt +
            " Tx 000010/24-20240220-000001 123.45 CL000001B98765432 2009-10-31 BSCHESMMXXX "
            "|Construcciones Munoz Perez SL| ES7000491500010512345678 "
            "|CORRESPONDIENTE A LA FACTURA N.000010/24 DE FECHA 20/02/2024|\n"
            " Tx 000012/24-20240222-000003 0.10 CL000003B48000002 2009-10-31 NOTPROVIDED |GRUPO NORTE SL| "
            "ES1230010001561234567890 |CORRESPONDIENTE A LA FACTURA N.000012/24 DE FECHA 22/02/2024|\n"
            "PmtInf 2024-03-20 FRST CORE 1 2500.50" + pmt +
            " Tx 000013/24-20240223-000004 2500.50 CL000004A41000003 2009-10-31 CAIXESBBXXX |ALMACENES SUR| "
            "ES7921000813610123456789 |CORRESPONDIENTE A LA FACTURA N.000013/24 DE FECHA 23/02/2024|\n"
            // Client 2's account was charged in remittance 6: a recurrent debit.
            "PmtInf 2024-03-20 RCUR CORE 1 1000.00" + pmt +
            " Tx 000011/24-20240221-000002 1000.00 CL000002A28000001 2009-10-31 BBVAESMMXXX "
            "|TRANSPORTES LOPEZ SA| ES8501826023870201542189 "
            "|CORRESPONDIENTE A LA FACTURA N.000011/24 DE FECHA 21/02/2024|\n");
  // Both counters cover all four debits, whatever group each fell into.
  EXPECT_EQ(r.nRecibos, 4);
  EXPECT_EQ(r.nTotal, D("3624.05"));
}

// Text outside the SEPA Latin set, and longer than its element, still makes a valid
// message: names are transliterated and cut, and a company bank without BIC is "not
// provided".
TEST_F(RemesaBancoTest, SepaXmlLongAndForeignTextStaysValid) {
  // Client 000003 gets a name with characters outside the SEPA set and XML-special characters, and
  // a NIF with symbols.
  cambiar("CLIENT", "CODIGO", "000003", [](engine::TDbf& t) {
    t.PutText("NOMBRE", "\xC7" "A\xD1" "A & <HIJOS> \x80\xDF\xFF\xE6 \x8A\x9E");
    // The expected mandate id is "CL", the client code and the NIF with the symbols gone.
    t.PutText("NIF", "12345678-Z&<>");
  });
  // A BANCOS key is "B", six blanks and the bank code.
  cambiar("BANCOS", "CODIGO", std::string("B") + std::string(6, ' ') + "000001",
          [](engine::TDbf& t) { t.PutText("BIC", ""); });
  cambiar("BANCOS", "CODIGO", std::string("B") + std::string(6, ' ') + "000001",
          [](engine::TDbf& t) { t.PutText("ENTIDAD", "3001"); });
  // The company account is set to the entity, office, digits and IBAN that client 3's account
  // passes with in the earlier read-back test, so account validation still succeeds.
  cambiar("BANCOS", "CODIGO", std::string("B") + std::string(6, ' ') + "000001", [](engine::TDbf& t) {
    t.PutText("CTRDIG", "56");
    t.PutText("OFICINA", "0001");
    t.PutText("CUENTA", "1234567890");
    t.PutText("IBAN", "ES12");
  });
  const operations::ResultadoFichero r = escribir(FormatoBanco::kSepaXml, ruta("remesa.xml"));
  ASSERT_TRUE(r.lHecho) << r.cError;
  EXPECT_EQ(ErroresEsquema(ruta("remesa.xml")), "");
  const std::string xml = leer(ruta("remesa.xml"));
  // The expected name has no "&" or "<". Characters outside the set come out as blanks, and the
  // name is cut to its element's length.
  EXPECT_NE(xml.find("<Nm>CANA    HIJOS    y  Sz</Nm>"), std::string::npos) << xml;
  // The mandate id keeps the NIF's digits, letter and hyphen, while "&", "<" and ">" are dropped.
  EXPECT_NE(xml.find("<MndtId>CL00000312345678-Z</MndtId>"), std::string::npos);
  // The search is limited to the creditor agent's element. The debtor agents elsewhere in the
  // message may hold their own "<Id>NOTPROVIDED</Id>".
  const size_t agente = xml.find("<CdtrAgt>");
  ASSERT_NE(agente, std::string::npos);
  // xml.find("</CdtrAgt>") - agente is the length of the element's content from its opening tag.
  EXPECT_NE(xml.substr(agente, xml.find("</CdtrAgt>") - agente).find("<Id>NOTPROVIDED</Id>"), std::string::npos);
}

// Cases cover accented letters mapped to their base letters, the allowed punctuation kept as is,
// other symbols turned into blanks, and trimming. They also show that the cut to max happens
// before the trim, so "ABC DEFGHI" cut to 4 ends as "ABC".
TEST(SepaLatin, Transliteration) {
  const struct {
    const char* in;
    size_t max;
    const char* out;
  } cases[] = {
      {"Mu\xF1oz P\xE9rez", 70, "Munoz Perez"},
      {"\xC1\xC9\xCD\xD3\xDA\xDC\xD1\xC7 \xE1\xE9\xED\xF3\xFA\xFC\xF1\xE7", 70, "AEIOUUNC aeiouunc"},
      {"a/b-c?d:e(f)g.h,i'j+k", 70, "a/b-c?d:e(f)g.h,i'j+k"},
      {"A&B<C>D\"E;F_G*H", 70, "A B C D E F G H"},
      {"  RELLENO   ", 70, "RELLENO"},
      {"ABCDEFGHIJ", 4, "ABCD"},
      {"ABC DEFGHI", 4, "ABC"},  // cut, then trimmed
  };
  // Printing c.in names the failing case.
  for (const auto& c : cases) EXPECT_EQ(operations::TextoLatinoSepa(c.in, c.max), c.out) << c.in;
}

// Refusals: nothing is written, an earlier file is left byte for byte, no temporary
// stays behind, and the message says what and which effect.
struct Caso {
  // Shown as the test's label through PrintTo.
  const char* nombre;
  FormatoBanco formato;
  // Applied to the fixture before writing, to spoil one piece of data.
  std::function<void(RemesaBancoTest&)> romper;
  // The exact error text expected, including its CRLF line breaks and Spanish accents.
  std::string mensaje;
};
// Without this overload, gtest would print a parameter as raw bytes in failure messages; with it,
// failures name the case.
void PrintTo(const Caso& c, std::ostream* os) { *os << c.nombre; }

std::vector<Caso> Rechazos() {
  // Builds a romper that sets receivable n's IMPORTE to v.
  auto importe = [](const char* n, const char* v) {
    return [n, v](RemesaBancoTest& t) { t.cambiarEfecto(n, [&](engine::TDbf& c) { c.PutNumber("IMPORTE", D(v)); }); };
  };
  // Amount limits follow the field widths. Norma 19 holds 10 digits of cents, so 100,000,000.00
  // does not fit. SEPA holds 11 digits, so the limit is 999,999,999.99, and 1,000,000,000.00 is
  // refused.
  const std::vector<Caso> casos = {
      {"short NIF", FormatoBanco::kNorma19,
       [](RemesaBancoTest& t) { t.cambiar("CONFIG", "", "", [](engine::TDbf& c) { c.PutText("NIF", "B-1234567"); }); },
       "El NIF de la empresa en la configuración está incompleto!"},
      {"bad IBAN digits", FormatoBanco::kSepaPlano,
       [](RemesaBancoTest& t) { t.cambiarCuenta("000002", "000001", [](engine::TDbf& c) { c.PutText("IBAN", "ES86"); }); },
       "Efecto 000002/24:\r\nEl IBAN ES86 0182 6023 87 0201542189\r\ndel cliente: 000002  TRANSPORTES LOPEZ SA\r\n"
       "es incorrecto!\r\n\r\nHay un error en los dígitos de control del IBAN."},
      {"bad CCC", FormatoBanco::kNorma19,
       [](RemesaBancoTest& t) { t.cambiarCuenta("000001", "000001", [](engine::TDbf& c) { c.PutText("CTRDIG", "02"); }); },
       "Efecto 000001/24:\r\nEl C.C.C. 0049/1500-02-0512345678\r\ndel cliente: 000001  Construcciones Muñoz Pérez SL\r\n"
       "es incorrecto!\r\n\r\nHay un error en el número de cuenta."},
      {"company CCC", FormatoBanco::kNorma58,
       [](RemesaBancoTest& t) {
         // Changing the office from 0418 to 0419 breaks the entity/office check digit of the
         // company account.
         t.cambiar("BANCOS", "CODIGO", std::string("B") + std::string(6, ' ') + "000001",
                   [](engine::TDbf& c) { c.PutText("OFICINA", "0419"); });
       },
       "El C.C.C. 2100/0419-45-0200051332\r\ndel banco: 000001  BANCO DE PRUEBAS\r\nes incorrecto!\r\n\r\n"
       "Hay un error en los dígitos de ENTIDAD/OFICINA."},
      {"unknown control digit in SEPA", FormatoBanco::kSepaXml,
       [](RemesaBancoTest& t) { t.cambiarCuenta("000001", "000001", [](engine::TDbf& c) { c.PutText("CTRDIG", "0*"); }); },
       "Efecto 000001/24:\r\nEl IBAN ES70 0049 1500 0* 0512345678\r\ndel cliente: 000001  Construcciones Muñoz Pérez "
       "SL\r\nes incorrecto!\r\n\r\nPara SEPA la cuenta ha de tener sus 20 cifras."},
      {"no account", FormatoBanco::kSepaPlano,
       [](RemesaBancoTest& t) { t.cambiarEfecto("000003", [](engine::TDbf& c) { c.PutText("BANCOCLI", "000009"); }); },
       "Efecto 000003/24:\r\nEl IBAN " + std::string(28, ' ') + "\r\ndel cliente: 000003  GRUPO NORTE SL\r\n"
       "es incorrecto!\r\n\r\nEl IBAN está incompleto."},
      {"no account, Norma 58", FormatoBanco::kNorma58,
       [](RemesaBancoTest& t) { t.cambiarEfecto("000003", [](engine::TDbf& c) { c.PutText("BANCOCLI", ""); }); },
       "Efecto 000003/24:\r\nEl C.C.C. " + std::string(4, ' ') + "/" + std::string(4, ' ') + "-  -" +
           std::string(10, ' ') + "\r\ndel cliente: 000003  GRUPO NORTE SL\r\n"
       "es incorrecto!\r\n\r\nEl C.C.C. está incompleto."},
      {"bad BIC", FormatoBanco::kSepaPlano,
       [](RemesaBancoTest& t) { t.cambiarCuenta("000004", "000001", [](engine::TDbf& c) { c.PutText("BIC", "CAIX ESBB"); }); },
       "Efecto 000004/24: el BIC CAIX ESBB de la cuenta 000001 del cliente 000004 no es válido."},
      {"zero", FormatoBanco::kSepaPlano, importe("000004", "0"),
       "Efecto 000004/24: el importe (0,00) ha de ser mayor que cero."},
      {"negative", FormatoBanco::kNorma19, importe("000002", "-5.25"),
       "Efecto 000002/24: el importe (-5,25) ha de ser mayor que cero."},
      {"oversized for Norma 19", FormatoBanco::kNorma19, importe("000002", "100000000.00"),
       "Efecto 000002/24: el importe (100.000.000,00) no cabe en el fichero."},
      {"oversized for SEPA", FormatoBanco::kSepaXml, importe("000002", "1000000000.00"),
       "Efecto 000002/24: el importe (1.000.000.000,00) no cabe en el fichero."},
      {"Norma 19 total", FormatoBanco::kNorma19,
       [](RemesaBancoTest& t) {
         // Each amount fits the 10-digit Norma 19 field on its own. With the remaining 123.45 and
         // 0.10, the total is 100,000,123.55, which does not.
         t.cambiarEfecto("000002", [](engine::TDbf& c) { c.PutNumber("IMPORTE", D("60000000")); });
         t.cambiarEfecto("000004", [](engine::TDbf& c) { c.PutNumber("IMPORTE", D("40000000")); });
       },
       "El total de la remesa 000007/24 no cabe en el fichero (100.000.123,55)."},
      {"missing client", FormatoBanco::kNorma58,
       [](RemesaBancoTest& t) { t.cambiarEfecto("000004", [](engine::TDbf& c) { c.PutText("SUJETO", "000099"); }); },
       "Efecto 000004/24: no existe el cliente 000099."},
      {"company bank gone", FormatoBanco::kSepaPlano,
       [](RemesaBancoTest& t) { t.cambiar("REMESA", "NUMERO", "24000007", [](engine::TDbf& c) { c.PutText("BANCO", "000005"); }); },
       "No existe el banco \"000005\" de la remesa 000007/24."},
  };
  // Returned by value, so ValuesIn gets its own copy of the table.
  return casos;
}

// Combines the remittance fixture with a Caso parameter.
class RechazoTest : public RemesaBancoTest, public ::testing::WithParamInterface<Caso> {};

TEST_P(RechazoTest, LeavesTheEarlierFile) {
  const Caso& c = GetParam();
  const std::string antiguo = "FICHERO ANTERIOR\r\n";
  // A known earlier file, so the test can check it survives the refusal byte for byte.
  std::ofstream(ruta(), std::ios::binary) << antiguo;
  // The data is spoiled after the fixture's SetUp and before writing.
  c.romper(*this);
  const operations::ResultadoFichero r = escribir(c.formato, ruta());
  EXPECT_FALSE(r.lHecho);
  EXPECT_EQ(r.cError, c.mensaje);
  EXPECT_EQ(leer(ruta()), antiguo);
  // A refusal must not leave the temporary behind either.
  EXPECT_FALSE(fs::exists(ruta("remesa.txt.$$$")));
}

// Runs LeavesTheEarlierFile once per entry of the table.
INSTANTIATE_TEST_SUITE_P(Tabla, RechazoTest, ::testing::ValuesIn(Rechazos()));

// A control digit "*" is accepted where the account need not make an IBAN.
TEST_F(RemesaBancoTest, UnknownControlDigitPassesInNorma19And58) {
  // With "0*" as control digit the account has 20 characters but not 20 digits, which the SEPA
  // formats refuse in the table above.
  cambiarCuenta("000001", "000001", [](engine::TDbf& c) { c.PutText("CTRDIG", "0*"); });
  for (FormatoBanco f : {FormatoBanco::kNorma19, FormatoBanco::kNorma58}) {
    const operations::ResultadoFichero r = escribir(f, ruta());
    ASSERT_TRUE(r.lHecho) << r.cError;
    // The account is written with the asterisk as stored: entity, office, control digits and
    // number, 20 characters.
    EXPECT_NE(leer(ruta()).find("004915000*0512345678"), std::string::npos);
  }
}

// A progress sink that asks for cancellation once the reported count reaches tras_.
class Cancelador : public data::ProgressSink {
 public:
  explicit Cancelador(int tras) : tras_(tras) {}
  void log(std::string) override {}
  // Only the count done is kept; the total is ignored.
  void progress(int done, int) override { hechos_ = done; }
  // Checked by the writer. With tras_ = 2, it starts returning true once progress has reported 2.
  bool cancelled() override { return hechos_ >= tras_; }

 private:
  // hechos_ starts at 0, so a sink with tras_ of 0 or less cancels before any progress is
  // reported.
  int tras_, hechos_ = 0;
};

// Cancellation, a failing write and a missing directory must each be refused, leaving the earlier
// file as it was.
TEST_F(RemesaBancoTest, CancelAndWriteFailureLeaveTheEarlierFile) {
  const std::string antiguo = "FICHERO ANTERIOR\r\n";
  for (FormatoBanco f : {FormatoBanco::kSepaPlano, FormatoBanco::kNorma19, FormatoBanco::kNorma58,
                         FormatoBanco::kSepaXml}) {
    // The earlier file is rewritten for each format, so every format is checked against the same
    // content.
    std::ofstream(ruta(), std::ios::binary) << antiguo;
    Cancelador cancelar(2);  // after the second receivable
    const operations::ResultadoFichero r = escribir(f, ruta(), &cancelar);
    EXPECT_FALSE(r.lHecho);
    EXPECT_EQ(r.cError, "El proceso ha sido cancelado!");
    EXPECT_EQ(leer(ruta()), antiguo);
    EXPECT_FALSE(fs::exists(ruta("remesa.txt.$$$")));
  }
  {
    // The faulty file system is armed to fail a write to the temporary file, and its scope ends
    // before the last case.
    data::testutil::FaultyFileSystem faulty;
    faulty.arm({data::testutil::FaultyFileSystem::Op::Write, "remesa.txt.$$$", 1000});
    const operations::ResultadoFichero r = escribir(FormatoBanco::kSepaPlano, ruta());
    EXPECT_FALSE(r.lHecho);
    // rfind with position 0 returning 0 checks that the message begins with this text; anything
    // may follow it.
    EXPECT_EQ(r.cError.rfind("No se puede crear el fichero de salida!", 0), 0u) << r.cError;
    EXPECT_EQ(leer(ruta()), antiguo);
    EXPECT_FALSE(fs::exists(ruta("remesa.txt.$$$")));
  }
  // The parent folder does not exist, so the output cannot be created at all.
  const operations::ResultadoFichero r = escribir(FormatoBanco::kSepaPlano, ruta("no-such-folder/remesa.txt"));
  EXPECT_FALSE(r.lHecho);
  EXPECT_EQ(r.cError.rfind("No se puede crear el fichero de salida!", 0), 0u) << r.cError;
}

// Writing a file changes nothing in the tables; lines are read afresh each time, so
// a receivable released after one file is missing from the next.
TEST_F(RemesaBancoTest, LinesAreReadAfreshAndTablesUntouched) {
  // A first file is written before the remittance changes.
  ASSERT_TRUE(escribir(FormatoBanco::kNorma19, ruta()).lHecho);
  // Releasing 000003 from the remittance must be seen by the next write, so lines cannot be cached
  // between calls.
  cambiarEfecto("000003", [](engine::TDbf& t) {
    t.PutText("NREMESA", "");
    t.PutText("PREMESA", "");
  });
  const operations::ResultadoFichero r = escribir(FormatoBanco::kNorma19, ruta());
  ASSERT_TRUE(r.lHecho);
  EXPECT_EQ(r.nRecibos, 3);
  // The released receivable was the 0.10 one.
  EXPECT_EQ(r.nTotal, D("3624.05") - D("0.10"));
  // GRUPO NORTE is client 000003's name, so it must be absent from the second file.
  EXPECT_EQ(leer(ruta()).find("GRUPO NORTE"), std::string::npos);
  auto rem = e_->GetRemesas();
  // The remittance key joins year and number, "24" and "000007".
  ASSERT_TRUE(rem->Seek("24000007"));
  // FCONTAB is still empty after two successful writes, so writing did not mark the remittance in
  // its table.
  EXPECT_TRUE(rem->GetDate("FCONTAB").isEmpty());
  // Called directly rather than through the fixture, to name a remittance number that does not
  // exist.
  const operations::ResultadoFichero otra = operations::FicheroRemesa(*e_, FormatoBanco::kNorma19, "24", "000099",
                                                                      ruta(), Sello);
  EXPECT_EQ(otra.cError, "No existe la remesa 000099/24.");
}

}  // namespace
}  // namespace korvex::testfix
