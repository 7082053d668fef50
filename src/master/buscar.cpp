#include "master/buscar.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "core/codepage.h"
#include "core/picture.h"
#include "data/empresa.h"
#include "kit/controls.h"

namespace korvex::master {

namespace {

QString cell(engine::TDbf& t, const std::string& field) {
  const engine::Value v = t.Get(field);
  std::string s;
  switch (v.type()) {
    case engine::ValueType::Numeric: s = v.asNumber().toString(); break;
    case engine::ValueType::Date: s = v.asDate().isEmpty() ? "" : v.asDate().toText(); break;
    case engine::ValueType::Logical: s = v.asLogical() ? "S" : "N"; break;
    default: s = v.asText();
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return QString::fromStdString(cp1252::toUtf8(s));
}

class SearchDialog : public QDialog {
 public:
  SearchDialog(const Busqueda& b, engine::TDbf& t, QWidget* parent) : QDialog(parent) {
    setWindowTitle(b.title);
    auto* lay = new QVBoxLayout(this);
    filter_ = new QLineEdit(this);
    filter_->setPlaceholderText("Buscar...");
    filter_->setClearButtonEnabled(true);
    lay->addWidget(filter_);
    grid_ = new QTableWidget(this);
    grid_->setColumnCount(static_cast<int>(b.columns.size()));
    QStringList heads;
    for (const auto& c : b.columns) heads << c.header;
    grid_->setHorizontalHeaderLabels(heads);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->hide();
    grid_->horizontalHeader()->setStretchLastSection(true);
    if (b.prefix.empty()) t.GoTop();
    else t.Seek(b.prefix, true);
    for (; !t.Eof(); t.Skip()) {
      if (!b.prefix.empty() && t.OrdKeyVal().compare(0, b.prefix.size(), b.prefix) != 0) break;
      const int r = grid_->rowCount();
      grid_->insertRow(r);
      for (size_t c = 0; c < b.columns.size(); ++c)
        grid_->setItem(r, static_cast<int>(c), new QTableWidgetItem(cell(t, b.columns[c].field)));
      std::string code = t.GetText(b.codeField).substr(0, static_cast<size_t>(b.codeWidth));
      grid_->item(r, 0)->setData(Qt::UserRole, QString::fromStdString(cp1252::toUtf8(code)));
    }
    grid_->resizeColumnsToContents();
    lay->addWidget(grid_, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText("Aceptar");
    buttons->button(QDialogButtonBox::Cancel)->setText("Cancelar");
    lay->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(grid_, &QTableWidget::cellDoubleClicked, this, [this] { accept(); });
    connect(filter_, &QLineEdit::textChanged, this, [this](const QString& f) { applyFilter(f); });
    filter_->installEventFilter(this);
    if (grid_->rowCount() > 0) grid_->selectRow(0);
    resize(560, 420);
  }

  QString chosen() const {
    const int r = grid_->currentRow();
    if (r < 0 || grid_->isRowHidden(r)) return {};
    return grid_->item(r, 0)->data(Qt::UserRole).toString();
  }

 protected:
  bool eventFilter(QObject* o, QEvent* e) override {
    // Up and down in the filter line move through the rows.
    if (o == filter_ && e->type() == QEvent::KeyPress) {
      const int k = static_cast<QKeyEvent*>(e)->key();
      if (k == Qt::Key_Down || k == Qt::Key_Up) {
        int r = grid_->currentRow();
        const int step = k == Qt::Key_Down ? 1 : -1;
        for (int n = r + step; n >= 0 && n < grid_->rowCount(); n += step)
          if (!grid_->isRowHidden(n)) {
            grid_->selectRow(n);
            break;
          }
        return true;
      }
    }
    return QDialog::eventFilter(o, e);
  }

 private:
  void applyFilter(const QString& f) {
    int first = -1;
    for (int r = 0; r < grid_->rowCount(); ++r) {
      bool show = f.isEmpty();
      for (int c = 0; !show && c < grid_->columnCount(); ++c)
        show = grid_->item(r, c) && grid_->item(r, c)->text().contains(f, Qt::CaseInsensitive);
      grid_->setRowHidden(r, !show);
      if (show && first < 0) first = r;
    }
    if (first >= 0) grid_->selectRow(first);
  }

  QLineEdit* filter_;
  QTableWidget* grid_;
};

Busqueda tablas(const QString& title, const std::string& tipo, int width, std::vector<BuscarColumna> cols) {
  Busqueda b;
  b.title = title;
  b.table = "TABLAS";
  b.tag = "CODIGO";
  b.prefix = tipo;
  b.codeWidth = width;
  b.columns = std::move(cols);
  return b;
}

Busqueda simple(const QString& title, const std::string& table, std::vector<BuscarColumna> cols) {
  Busqueda b;
  b.title = title;
  b.table = table;
  b.tag = "CODIGO";
  b.columns = std::move(cols);
  return b;
}

}  // namespace

bool BuscarCodigo(data::TEmpresa* empresa, const Busqueda& b, kit::KEdit* target) {
  if (empresa == nullptr || target == nullptr) return false;
  auto t = empresa->GetClone(b.table, b.tag);
  if (!t) return false;
  SearchDialog d(b, *t, target->window());
  const bool ok = d.exec() == QDialog::Accepted && !d.chosen().isEmpty();
  t->End();
  if (!ok) return false;
  target->setText(d.chosen());
  target->changed();
  target->setFocus(Qt::OtherFocusReason);
  return true;
}

Busqueda BusquedaClientes() {
  return simple("Buscar clientes", "CLIENT", {{"Código", "CODIGO"}, {"Nombre", "NOMBRE"}, {"N.I.F.", "NIF"}, {"Población", "POBLACION"}});
}
Busqueda BusquedaProveedores() {
  return simple("Buscar proveedores", "PROVEE", {{"Código", "CODIGO"}, {"Nombre", "NOMBRE"}, {"N.I.F.", "NIF"}, {"Población", "POBLACION"}});
}
Busqueda BusquedaConductores() {
  return simple("Buscar conductores", "CONDUC", {{"Código", "CODIGO"}, {"Nombre", "NOMBRE"}, {"N.I.F.", "NIF"}});
}
Busqueda BusquedaCamiones(char tipo) {
  Busqueda b = simple(tipo == 'R' ? "Buscar remolques" : "Buscar camiones", "CAMION",
                      {{"Código", "CODIGO"}, {"Matrícula", "MATRICULA"}, {"Descripción", "DESCRI"}});
  b.prefix = std::string(1, tipo);
  b.codeWidth = 4;
  return b;
}
Busqueda BusquedaDestinos() { return tablas("Buscar origenes y destinos", "RU", 6, {{"Código", "CODIGO"}, {"Nombre", "NOMBRE"}, {"Pais", "PAIS"}}); }
Busqueda BusquedaPaises() {
  return tablas("Buscar paises", "PA", 3, {{"Código", "CODIGO"}, {"Nombre", "NOMBRE"}, {"Moneda", "MONEDA"}, {"Cambio", "PRECIO"}});
}
Busqueda BusquedaBancos(const std::string& prefix) {
  Busqueda b = simple("Buscar bancos", "BANCOS", {{"Código", "CODIGO"}, {"Nombre", "NOMBRE"}, {"Entidad", "ENTIDAD"}, {"Cuenta", "CUENTA"}});
  b.prefix = prefix;
  return b;
}
Busqueda BusquedaFPago() { return tablas("Buscar formas de pago", "FP", 3, {{"Código", "CODIGO"}, {"Nombre", "NOMBRE"}}); }
Busqueda BusquedaSeries() {
  return tablas("Buscar series de facturas", "SF", 3, {{"Código", "CODIGO"}, {"Última fra.", "NFACTURA"}, {"Periodo", "PFACTURA"}});
}
Busqueda BusquedaConceptos() {
  return simple("Buscar conceptos de gastos", "CONCEP", {{"Código", "CODIGO"}, {"Nombre", "NOMBRE"}, {"Proveedor", "PROVEED"}});
}
Busqueda BusquedaEntradas(const std::string& periodo) {
  Busqueda b;
  b.title = "Buscar albaranes de compra";
  b.table = "COMPRA";
  b.tag = "NUMERO";
  b.prefix = "AL" + periodo;
  b.codeField = "NUMERO";
  b.columns = {{"Número", "NUMERO"}, {"Periodo", "PERIODO"}, {"Fecha", "FECHA"}, {"Proveedor", "CODPRO"}, {"Total", "TOTAL"}};
  return b;
}

}  // namespace korvex::master
