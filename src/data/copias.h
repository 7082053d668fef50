// Backups: one ZIP archive with the files of one or more companies, the document and
// listing formats, and a description of what it holds (KORVEX-COPIA.INI, last entry).
//
// Safety. The archive is written to a temporary file beside the destination, every
// write and the close are checked, the archive is read back and each entry's size and
// CRC-32 compared with the bytes that were read from the source, it is synced, and
// only then renamed over the destination: any failure, an empty selection, a missing
// table or "Cancelar" leaves the previous archive as it was and no temporary file.
//
// Consistency. A document save writes several tables (a freight note: PORTES, LINEAS,
// LIQUID) under record locks and the settlement lock. Each company is therefore copied
// whole, beside the archive, while this holds, all at once, the settlement and
// pending-marks bytes of the settlement table and the file lock of every one of its
// eighteen tables: a writer anywhere is either finished or not started. The copies are
// compressed once the company is free again, so writers wait for a disk copy, not for
// Deflate. When one is refused nothing is kept while
// waiting (a writer holding one lock and waiting for another would wait for us); the
// whole set is tried again. The SQL data base is copied through SQLite's online backup,
// which reads a consistent snapshot, never its raw bytes under a writer.
//
// Files go through engine/file.h (the archive included, through minizip's file
// functions), so tests can fail a write, a sync or a rename half-way.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/status.h"
#include "data/progress.h"

namespace korvex::data {

inline constexpr std::string_view kCopiaIni = "KORVEX-COPIA.INI";
// Files are streamed through one buffer of this size; "Cancelar" is looked at after each.
inline constexpr size_t kBloqueCopia = 262144;
inline constexpr int kNivelCompresion = 7;

// The files of company `code` that a backup takes, present or not: its data and memo
// files and its SQL data base (GETALLFILES without indexes) and the settlement's months
// waiting for recomputation. Canonical names.
std::vector<std::string> archivosEmpresa(std::string_view code);
// Whether a backup cannot do without the file (a table, or the memo file of a table
// with memo fields); the others are archived when present.
bool archivoImprescindible(std::string_view name, std::string_view code);
// The format files of folder `dir` ("" = current): listing formats (*.frn) and then
// print formats (*.fto), any case, names without "_"; each group sorted.
std::vector<std::string> archivosFormatos(const std::string& dir = "");
bool esFormato(std::string_view name);
// The proposed archive name: "Korvex" + code for one company, "Korvex" otherwise.
std::string nombreCopia(const std::vector<std::string>& codes);
// A destination as the backup will write it: ".zip" added when the name does not end so
// (any case). Refused (with the reason) when it names a company file, a format or a
// settings file, or a folder.
Result<std::string> destinoCopia(const std::string& path);

struct OpcionesCopia {
  std::vector<std::string> empresas;  // codes, in archive order
  bool formatos = true;
  std::string destino;
  // A busy company is tried again for this many seconds before `seguirEsperando` is
  // asked with the message naming the busy table; true waits as long again. Without
  // it (the admin tool) the backup gives up with that message.
  double espera = 2.0;
  std::function<bool(const std::string& mensaje)> seguirEsperando;
};

struct ResultadoCopia {
  bool ok = false;
  bool cancelada = false;
  std::string mensaje;                // UTF-8: what the result page shows
  std::string destino;                // the archive written
  std::vector<std::string> archivos;  // entries written, in order (the description last)
  uint64_t bytes = 0;                 // source bytes archived
  double segundosBloqueo = 0;         // the longest time a company was held
};

// Writes the archive. The question about a busy company goes to `seguirEsperando`;
// progress and "Cancelar" to the sink.
ResultadoCopia HacerCopia(const OpcionesCopia& opciones, ProgressSink& sink);

// ---- Reading archives (the restore and the tests).

struct EntradaZip {
  std::string name;
  uint64_t size = 0;  // uncompressed
  uint32_t crc = 0;
  uint32_t dosDate = 0;
  uint32_t attributes = 0;  // external attributes
  int method = 0;
};
// The entries of an archive in order, read through engine/file.h.
Result<std::vector<EntradaZip>> listarZip(const std::string& zip);
// The bytes of one entry, checked against its CRC-32; refused past `limit` bytes.
Result<std::string> leerEntradaZip(const std::string& zip, const std::string& name, uint64_t limit = 1ull << 24);
// Extracts one entry to `to` through engine/file.h, checking its size and CRC-32.
Status extraerEntradaZip(const std::string& zip, const std::string& name, const std::string& to);

}  // namespace korvex::data
