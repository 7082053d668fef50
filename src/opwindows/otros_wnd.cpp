#include "opwindows/otros_wnd.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/picture.h"
#include "opwindows/opcommon.h"

namespace korvex::opwindows {

namespace {
constexpr const char* kCantidad = "@EZ 9,999,999.99";
constexpr const char* kPrecio = "@EZ 999,999.999";
constexpr const char* kImporte = "@EZ 9,999,999.99";
}  // namespace

TOtrosConceptos::TOtrosConceptos(data::TEmpresa* empresa, std::string palbaran, std::string nalbaran,
                                 QWidget* parent)
    : QDialog(parent), e_(empresa), palbaran_(std::move(palbaran)), nalbaran_(std::move(nalbaran)) {
  setWindowTitle(QString("Otros conceptos del albarán %1/%2").arg(Q(Trimmed(nalbaran_)), Q(Trimmed(palbaran_))));
  auto* box = new QVBoxLayout(this);
  auto* help = new QLabel("Escriba la descripción, la cantidad y el precio (o el importe). "
                          "Cada línea se guarda al salir de ella; Supr elimina la línea.", this);
  help->setWordWrap(true);
  box->addWidget(help);
  source_ = std::make_unique<kit::ArraySource>(std::vector<QString>{"Descripción", "Cantidad", "Precio", "Importe"});
  source_->aEditable = {true, true, true, true};
  oLineas = new kit::KBrowse(this);
  oLineas->lEditable = true;
  oLineas->SetSource(source_.get());
  oLineas->onSave = [this](kit::KBrowse& g, int kind) { return SaveLin(g, kind); };
  oLineas->onDelete = [this](kit::KBrowse& g) { return BorraLin(g); };
  oLineas->onCellChange = [this](kit::KBrowse& g, int col) { ValidLinea(g, col); };
  box->addWidget(oLineas, 1);
  oTotal = new QLabel(this);
  oTotal->setAlignment(Qt::AlignRight);
  box->addWidget(oTotal);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  buttons->button(QDialogButtonBox::Close)->setText("Cerrar");
  connect(buttons, &QDialogButtonBox::rejected, this, [this] {
    oLineas->CommitRow();
    reject();
  });
  box->addWidget(buttons);
  resize(620, 320);
  Refresh();
}

TOtrosConceptos::~TOtrosConceptos() { delete oLineas; }  // before the rows it shows

void TOtrosConceptos::Refresh() {
  aLineas = operations::OtrosConceptos(*e_, palbaran_, nalbaran_);
  source_->aRows.clear();
  Decimal total;
  for (const auto& l : aLineas) {
    source_->aRows.push_back({Q(Trimmed(l.cDescri)), Q(transform(l.nCantidad, kCantidad)),
                              Q(transform(l.nPrecio, kPrecio)), Q(transform(l.nImporte, kImporte))});
    total += l.nImporte;
  }
  oLineas->Refresh();
  oTotal->setText("Total otros conceptos: " + Q(transform(total, "@E 9,999,999.99")));
}

void TOtrosConceptos::ValidLinea(kit::KBrowse& g, int col) {
  if (col < 1) return;  // the description
  operations::OtroConcepto l;
  l.nCantidad = CellNumber(g.ValueCp(1));
  l.nPrecio = CellNumber(g.ValueCp(2));
  l.nImporte = CellNumber(g.ValueCp(3));
  const operations::OtroConcepto typed = l;
  operations::ValidLineaOC(l, col == 3);
  if (l.nImporte != typed.nImporte) g.SetValue(3, Q(Trimmed(transform(l.nImporte, kImporte))));
  if (l.nPrecio != typed.nPrecio) g.SetValue(2, Q(Trimmed(transform(l.nPrecio, kPrecio))));
}

bool TOtrosConceptos::SaveLin(kit::KBrowse& g, int kind) {
  operations::OtroConcepto l;
  const int row = g.currentIndex().row();
  const operations::OtroConcepto* old = nullptr;
  if (kind == 0 && row >= 0 && row < static_cast<int>(aLineas.size())) {
    old = &aLineas[static_cast<size_t>(row)];
    l.nRecno = old->nRecno;
  }
  l.cDescri = g.ValueCp(0);
  l.nCantidad = CellNumber(g.ValueCp(1));
  l.nPrecio = CellNumber(g.ValueCp(2));
  l.nImporte = CellNumber(g.ValueCp(3));
  // As the clerk left them: the line rule ran as he left each cell (ValidLinea), and
  // a typed amount stands even when it is not quantity x price.
  const bool ok = operations::GuardarOtroConcepto(*e_, palbaran_, nalbaran_, l);
  Refresh();
  return ok;
}

bool TOtrosConceptos::BorraLin(kit::KBrowse& g) {
  const int row = g.currentIndex().row();
  if (row < 0 || row >= static_cast<int>(aLineas.size())) return false;
  const bool ok = operations::BorrarOtroConcepto(*e_, palbaran_, nalbaran_, aLineas[static_cast<size_t>(row)].nRecno, true);
  Refresh();
  return ok;
}

}  // namespace korvex::opwindows
