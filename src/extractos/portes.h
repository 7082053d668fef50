// The freight-note statements: the notes of a truck or trailer, a driver, a client or
// a destination, totalled by their base; a row opens its trip sheet on the note.
#pragma once

#include "extractos/extracto_base.h"

namespace korvex::extractos {

class TExtPortesBase : public TExtractoBase {
  Q_OBJECT
 public:
  using TExtractoBase::TExtractoBase;
  void EditLin() override;

 protected:
  // What every freight-note statement declares: table, base total, date field.
  void Portes(const char* tag, int len);
};

class TExtPortesCam : public TExtPortesBase {
  Q_OBJECT
 public:
  using TExtPortesBase::TExtPortesBase;
  char cTipo = 'C';
  void SetTipo(char tipo);

 protected:
  void Initialize() override;

 private:
  void AplicarTipo();
  bool lTipo_ = false;
};

class TExtPortesCond : public TExtPortesBase {
  Q_OBJECT
 public:
  using TExtPortesBase::TExtPortesBase;

 protected:
  void Initialize() override;
};

class TExtPortesCli : public TExtPortesBase {
  Q_OBJECT
 public:
  using TExtPortesBase::TExtPortesBase;

 protected:
  void Initialize() override;
};

class TExtPortesDest : public TExtPortesBase {
  Q_OBJECT
 public:
  using TExtPortesBase::TExtPortesBase;

 protected:
  void Initialize() override;
};

}  // namespace korvex::extractos
