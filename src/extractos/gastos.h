// The expense statements: the expense lines of a truck or trailer, a driver, a country;
// and every line (expenses, store entries, purchase invoices) of a supplier or a
// concept. Totals add each line in euros as it is paid: IMPORTE x CAMBIO rounded to
// cents line by line, so that a foreign-currency line counts at its rate.
#pragma once

#include "extractos/extracto_base.h"

namespace korvex::extractos {

class TExtGastosCam : public TExtractoBase {
  Q_OBJECT
 public:
  using TExtractoBase::TExtractoBase;
  char cTipo = 'C';
  // "C" truck, "R" trailer: title, subject label, access code and scope follow.
  void SetTipo(char tipo);
  void EditLin() override { AbrirLinea(); }

 protected:
  void Initialize() override;

 private:
  void AplicarTipo();
  bool lTipo_ = false;  // SetTipo was called: the title names the kind
};

class TExtGastosCond : public TExtractoBase {
  Q_OBJECT
 public:
  using TExtractoBase::TExtractoBase;
  void EditLin() override { AbrirLinea(); }

 protected:
  void Initialize() override;
};

class TExtGastosPais : public TExtractoBase {
  Q_OBJECT
 public:
  using TExtractoBase::TExtractoBase;
  void EditLin() override { AbrirLinea(); }

 protected:
  void Initialize() override;
};

class TExtGastosProv : public TExtractoBase {
  Q_OBJECT
 public:
  using TExtractoBase::TExtractoBase;
  void EditLin() override { AbrirLinea(); }

 protected:
  void Initialize() override;
};

class TExtGastosConcepto : public TExtractoBase {
  Q_OBJECT
 public:
  using TExtractoBase::TExtractoBase;
  void EditLin() override { AbrirLinea(); }

 protected:
  void Initialize() override;
};

// Grid columns shared by the statements (Windows-1252 values).
forms::DbfColumn Columna(const char* header, std::string field, std::string picture = {}, int width = 0,
                         std::function<std::string(engine::TDbf&)> value = {});

}  // namespace korvex::extractos
