#include "shell/configlocal.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "core/ui.h"
#include "shell/icons.h"
#include "shell/parametros.h"
#include "shell/principal.h"

namespace korvex::shell {

TConfigLocal::TConfigLocal(TParametros& params, QWidget* parent) : QDialog(parent), params_(params) {
  setWindowTitle("Configuración del puesto de trabajo");
  setObjectName("TConfigLocal");
  setWindowIcon(shellIcon("Terminal"));
  auto* outer = new QVBoxLayout(this);
  auto* lay = new QHBoxLayout;
  oTreeView1 = new QTreeWidget(this);
  oTreeView1->setHeaderHidden(true);
  oTreeView1->setRootIsDecorated(false);
  oTreeView1->setFixedWidth(140);
  auto* t1 = new QTreeWidgetItem(oTreeView1, {"Apariencia"});
  t1->setData(0, Qt::UserRole, "Varios");
  auto* t2 = new QTreeWidgetItem(oTreeView1, {"Impresión"});
  t2->setData(0, Qt::UserRole, "Impresión");
  lay->addWidget(oTreeView1);
  oPages1 = new QStackedWidget(this);
  lay->addWidget(oPages1, 1);
  outer->addLayout(lay);

  // Page 1: appearance.
  auto* page1 = new QGroupBox("Apariencia", this);
  auto* f1 = new QFormLayout(page1);
  auto* sliderRow = new QHBoxLayout;
  oTrackBar1 = new QSlider(Qt::Horizontal, page1);
  oTrackBar1->setRange(80, 150);
  oTrackBar1->setSingleStep(5);
  oTrackBar1->setPageStep(5);
  oTrackBar1->setTickInterval(5);
  oTrackBar1->setTickPosition(QSlider::TicksBelow);
  oTrackBar1->setValue(100);
  oLCien = new QLabel("100 %", page1);
  QFont bold("MS Sans Serif", 12);
  bold.setBold(true);
  oLCien->setFont(bold);
  oLCien->setMinimumWidth(70);
  sliderRow->addWidget(oTrackBar1, 1);
  sliderRow->addWidget(oLCien);
  f1->addRow("Tamaño de\nlas fuentes", sliderRow);
  oEstilo = new QComboBox(page1);
  oEstilo->addItems({"Office XP", "Office 2003", "Office 2007", "Office 2007 extendido"});
  f1->addRow("Estilo de menú", oEstilo);
  auto* fondoRow = new QHBoxLayout;
  oFondo = new QLineEdit(page1);
  oFondo->setMaxLength(60);
  auto* browse = new QToolButton(page1);
  browse->setText("...");
  fondoRow->addWidget(oFondo, 1);
  fondoRow->addWidget(browse);
  f1->addRow("Imagen de fondo", fondoRow);
  oPages1->addWidget(page1);

  // Page 2: printing.
  auto* page2 = new QGroupBox("Impresora por defecto", this);
  auto* v2 = new QVBoxLayout(page2);
  oDefaultWindows = new QRadioButton("Predeterminada de windows", page2);
  oDefaultPrinter = new QRadioButton("Usar la siguiente impresora", page2);
  oImpresora = new QComboBox(page2);
  oImpresora->setEditable(true);
  oImpresora->setEnabled(false);
  v2->addWidget(oDefaultWindows);
  v2->addWidget(oDefaultPrinter);
  v2->addWidget(oImpresora);
  v2->addStretch();
  oDefaultWindows->setChecked(true);
  oPages1->addWidget(page2);

  auto* row = new QHBoxLayout;
  auto* ok = new QPushButton("Aceptar", this);
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancelar", this);
  row->addStretch();
  row->addWidget(ok);
  row->addWidget(cancel);
  outer->addLayout(row);

  connect(oTreeView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* it) {
    if (!it) return;
    oPages1->setCurrentIndex(oTreeView1->indexOfTopLevelItem(it));
    setProperty("helpId", it->data(0, Qt::UserRole));
  });
  connect(oTrackBar1, &QSlider::valueChanged, this, [this](int v) { TrackBar1Change(v); });
  connect(oDefaultWindows, &QRadioButton::toggled, this, [this] { DefaultPrinterChange(); });
  connect(oDefaultPrinter, &QRadioButton::toggled, this, [this] { DefaultPrinterChange(); });
  connect(browse, &QToolButton::clicked, this, [this] { FondoBtnClick(); });
  connect(ok, &QPushButton::clicked, this, [this] {
    Save();
    accept();
  });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  oTreeView1->setCurrentItem(t1);
  Load();
  resize(560, 300);
}

void TConfigLocal::Load() {
  oImpresora->clear();
  for (const auto& p : installedPrinters()) oImpresora->addItem(QString::fromStdString(p));
  oTrackBar1->setValue(params_.Scale);
  oEstilo->setCurrentIndex(std::clamp(params_.MenuStyle, 1, 4) - 1);
  oFondo->setText(QString::fromStdString(params_.Fondo));
  TrackBar1Change(oTrackBar1->value());
  oImpresora->setCurrentText(QString::fromStdString(params_.Impresora));
  (params_.Impresora.empty() ? oDefaultWindows : oDefaultPrinter)->setChecked(true);
  DefaultPrinterChange();
}

void TConfigLocal::TrackBar1Change(int value) {
  const int snapped = (value + 2) / 5 * 5;
  if (snapped != oTrackBar1->value()) {
    oTrackBar1->blockSignals(true);
    oTrackBar1->setValue(snapped);
    oTrackBar1->blockSignals(false);
  }
  oLCien->setText(QString::number(snapped) + " %");
}

void TConfigLocal::DefaultPrinterChange() { oImpresora->setEnabled(oDefaultPrinter->isChecked()); }

void TConfigLocal::FondoBtnClick() {
  auto file = ui().chooseFile("Seleccionar imagen de fondo",
                              "Ficheros de imágenes|*.bmp;*.jpg;*.jpeg;*.gif;*.png|Todos los ficheros|*.*");
  if (file) oFondo->setText(QFileInfo(QString::fromStdString(*file)).absoluteFilePath());
}

void TConfigLocal::Save() {
  params_.Scale = oTrackBar1->value();
  params_.MenuStyle = oEstilo->currentIndex() + 1;
  params_.Fondo = oFondo->text().trimmed().toStdString();
  params_.Impresora = oDefaultWindows->isChecked() ? std::string() : oImpresora->currentText().trimmed().toStdString();
  params_.Save();
}

void CONFIGLOCAL() {
  TConfigLocal dlg(oParametros(), oPrincipal());
  dlg.exec();
}

}  // namespace korvex::shell
