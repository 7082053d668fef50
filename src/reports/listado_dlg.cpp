/*
 * Builds the listing dialog from a DefListado and turns what the user left in it into a record
 * predicate and an order tag, which ListarTabla applies to the table before handing it to
 * LISTARFRN. For each range the constructor creates a "Desde" edit and then a "Hasta" edit and
 * appends them to oDesde and oHasta, so index i of both vectors belongs to aRangos[i]. Filtro
 * relies on that pairing, and on the radios and check boxes keeping the order of aOpciones and
 * aMarcas. The dialog keeps a reference to the definition, so the definition must outlive it.
 */
#include "reports/listado_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "core/codepage.h"
#include "data/empresa.h"
#include "operations/rangos.h"
#include "reports/listar.h"
#include "shell/accesos.h"

namespace korvex::reports {

namespace {
QString q(const std::string& utf8) { return QString::fromStdString(utf8); }
}  // namespace

// A function-local static holds the runner, so tests can assign their own through the returned
// reference; the default runs the dialog modally and returns its result code.
std::function<int(TDlgListado&)>& TDlgListado::ExecHook() {
  static std::function<int(TDlgListado&)> hook = [](TDlgListado& d) { return d.exec(); };
  return hook;
}

TDlgListado::TDlgListado(const DefListado& def, QWidget* parent) : QDialog(parent), def_(def) {
  setWindowTitle(q(def.cTitle));
  auto* main = new QVBoxLayout(this);
  auto* grid = new QGridLayout;
  int row = 0;
  // Each range gives two grid rows, "Desde" then "Hasta". The edit kind follows the range: a date
  // edit, an edit with a search button when bBuscar is set, or a plain edit.
  for (const auto& r : def.aRangos) {
    for (int side = 0; side < 2; ++side) {
      kit::KEdit* edit = nullptr;
      if (r.lFecha) {
        auto* d = new kit::KDateEdit(this);
        if (side == 1) d->SetDate(r.dHasta);
        edit = d;
      } else if (r.bBuscar) {
        auto* b = new kit::KButtonEdit(this, r.nWidth, r.cPicture);
        auto search = r.bBuscar;
        // The lambda captures this edit's pointer, so the range's search acts on the edit whose
        // button was clicked.
        b->onButtonClick = [search, b] { search(b); };
        edit = b;
      } else {
        edit = new kit::KEdit(this, r.nWidth, r.cPicture);
      }
      if (!r.lFecha) {
        edit->SetZeroFill(r.lZeroFill);
        edit->SetValue(side == 1 ? r.cHasta : r.cDesde);
      }
      (side == 0 ? oDesde : oHasta).push_back(edit);
      grid->addWidget(new QLabel(q(side == 0 ? "Desde " + r.cNombre : "Hasta  " + r.cNombre), this), row, 0);
      grid->addWidget(edit, row++, 1);
    }
  }
  if (!def.aOrdenes.empty()) {
    oOrden = new QComboBox(this);
    for (const auto& [caption, tag] : def.aOrdenes) oOrden->addItem(q(caption));
    grid->addWidget(new QLabel(QStringLiteral("Ordenado por"), this), row, 0);
    grid->addWidget(oOrden, row++, 1);
  }
  if (def.oLista) {
    oLista = new QComboBox(this);
    oLista->addItem(QStringLiteral("< Todos >"));
    for (const auto& item : def.oLista->aItems) oLista->addItem(q(cp1252::toUtf8(item)));
    grid->addWidget(new QLabel(q(def.oLista->cCaption), this), row, 0);
    grid->addWidget(oLista, row++, 1);
  }
  main->addLayout(grid);
  if (!def.aOpciones.empty()) {
    auto* box = new QGroupBox(QStringLiteral("Opciones"), this);
    auto* v = new QVBoxLayout(box);
    for (const auto& o : def.aOpciones) {
      auto* r = new QRadioButton(q(o.cCaption), box);
      v->addWidget(r);
      oOpciones.push_back(r);
    }
    // The first option starts checked, which makes its condition the default.
    oOpciones.front()->setChecked(true);
    main->addWidget(box);
  }
  if (def.oMarcas) {
    auto* box = new QGroupBox(q(def.oMarcas->cGrupo), this);
    auto* g = new QGridLayout(box);
    int i = 0;
    for (const auto& [caption, letter] : def.oMarcas->aMarcas) {
      auto* c = new QCheckBox(q(caption), box);
      // Every letter starts ticked; while all are ticked, Filtro adds no condition for them.
      c->setChecked(true);
      // Four check boxes per row: the sixth letter (i = 5) lands in row 1, column 1.
      g->addWidget(c, i / 4, i % 4);
      ++i;
      oMarcas.push_back(c);
    }
    main->addWidget(box);
  }
  auto* aceptar = new QPushButton(QStringLiteral("Aceptar"), this);
  auto* cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
  aceptar->setDefault(true);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(aceptar);
  buttons->addWidget(cancelar);
  main->addLayout(buttons);
  connect(aceptar, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
}

engine::RecordPredicate TDlgListado::Filtro() const {
  std::vector<operations::Rango> ranges;
  // The casts to KDateEdit below hold because the constructor made date edits, at this same index,
  // for every lFecha range.
  for (size_t i = 0; i < def_.aRangos.size(); ++i) {
    const RangoListado& r = def_.aRangos[i];
    // Typed codes as the field keeps them: zero-filled to the width.
    if (r.lFecha) {
      const Date from = static_cast<kit::KDateEdit*>(oDesde[i])->GetDate();
      const Date to = static_cast<kit::KDateEdit*>(oHasta[i])->GetDate();
      ranges.push_back({r.aCampos, from.isEmpty() ? std::string() : from.dtos(), to.isEmpty() ? std::string() : to.dtos()});
      continue;
    }
    std::string from = oDesde[i]->Value(), to = oHasta[i]->Value();
    if (r.lZeroFill) {
      from = kit::KEdit::zeroFill(from, r.nWidth);
      to = kit::KEdit::zeroFill(to, r.nWidth);
    }
    // The prefix goes before both bounds, but with no prefix an empty "Desde" stays empty. With
    // prefix "C" and an empty "Desde" the bound is "C"; with "Desde" 12 zero-filled to width 6 it
    // is "C000012".
    if (!r.cPrefijo.empty() || !from.empty()) from = r.cPrefijo + from;
    to = r.cPrefijo + to;
    ranges.push_back({r.aCampos, from, to});
  }
  engine::RecordPredicate extra;
  // Only the checked radio's condition is kept; that condition may be empty, which selects every
  // record.
  for (size_t i = 0; i < oOpciones.size(); ++i)
    if (oOpciones[i]->isChecked()) extra = def_.aOpciones[i].bCond;
  if (def_.oMarcas) {
    std::string letters;
    for (size_t i = 0; i < oMarcas.size(); ++i)
      if (oMarcas[i]->isChecked()) letters += def_.oMarcas->aMarcas[i].second;
    // A condition is added only when some letter is unticked: with C and T ticked out of three
    // letters, the set "CT" is required of cCampo. With none ticked, a one-character string
    // holding a NUL byte is passed instead of an empty set.
    if (letters.size() < def_.oMarcas->aMarcas.size()) {
      auto types = operations::LetraEn(def_.oMarcas->cCampo, letters.empty() ? std::string(1, '\0') : letters);
      // Each further condition is chained after those before it with a logical and; the predicates
      // are captured by value in the new lambda.
      extra = extra ? engine::RecordPredicate([extra, types](engine::TDbf& t) { return extra(t) && types(t); })
                    : types;
    }
  }
  if (oLista && oLista->currentIndex() > 0) {
    const int n = oLista->currentIndex();
    // Entry n becomes two digits: n 3 gives "03", n 12 gives "12".
    const std::string value = std::string(n < 10 ? "0" : "") + std::to_string(n);
    const std::string field = def_.oLista->cCampo;
    auto chosen = engine::RecordPredicate([field, value](engine::TDbf& t) { return t.GetText(field) == value; });
    extra = extra ? engine::RecordPredicate([extra, chosen](engine::TDbf& t) { return extra(t) && chosen(t); })
                  : chosen;
  }
  if (def_.bFiltro) {
    auto fixed = def_.bFiltro;
    extra = extra ? engine::RecordPredicate([extra, fixed](engine::TDbf& t) { return extra(t) && fixed(t); }) : fixed;
  }
  return operations::FiltroRangos(std::move(ranges), std::move(extra));
}

std::string TDlgListado::Orden() const {
  // With no order combo or no selection the tag is empty, and ListarTabla then keeps the order
  // already set.
  if (!oOrden || oOrden->currentIndex() < 0) return {};
  return def_.aOrdenes[static_cast<size_t>(oOrden->currentIndex())].second;
}

bool ListarTabla(QWidget* parent, data::TEmpresa& empresa, int right, engine::TDbf& t, const DefListado& def) {
  // Without an installed runner nothing can be listed, so the access check and the dialog are
  // skipped.
  if (!HayListarFrn()) return false;
  if (!shell::ACCEDER(right, 'L', true, &empresa)) return false;
  // The dialog is built even when it is not shown, so Filtro and Orden then read its initial
  // values.
  TDlgListado dlg(def, parent);
  const bool ask = !def.aRangos.empty() || !def.aOrdenes.empty() || !def.aOpciones.empty() || def.oMarcas || def.oLista;
  if (ask && TDlgListado::ExecHook()(dlg) != QDialog::Accepted) return false;

  empresa.SetAliases();
  bool listed = false;
  {
    // The table goes back as the window had it, whatever the run did.
    struct Back {
      engine::TDbf& t;
      const std::string& order;
      bool related;
      ~Back() {
        t.ClearFilter();
        if (related) t.ClearRelation();
        if (!order.empty()) t.OrdSetFocus(order);
      }
    } back{t, def.cOrdenFinal, !def.aRelaciones.empty()};
    // The fixed order is set first, then the relations and the filter, and the dialog's order
    // last, so that it overrides cOrden.
    if (!def.cOrden.empty()) t.OrdSetFocus(def.cOrden);
    for (const auto& [child, key] : def.aRelaciones)
      if (child) (void)t.SetRelation(*child, key);
    t.SetFilter(dlg.Filtro());
    if (const std::string tag = dlg.Orden(); !tag.empty()) t.OrdSetFocus(tag);
    listed = LISTARFRN(empresa, t, def.cMask);
  }
  return listed;
}

bool ListarConDialogo(forms::TStdForm& form, const DefListado& def) {
  if (!form.oEmpresa) return false;
  engine::TDbf& t = form.Table();
  // The position is remembered because the listing moves the table (LISTARFRN starts from the
  // top); when the table was at end of file, nothing is restored.
  const bool wasEof = t.Eof();
  const uint32_t recno = t.Recno();
  const bool listed = ListarTabla(&form, *form.oEmpresa, form.nHelp, t, def);
  if (!wasEof) {
    t.Goto(recno);
    form.Load();
  }
  return listed;
}

}  // namespace korvex::reports
