// The pieces every invoicing dialog is laid out with: labelled rows of a grid, code
// edits kept zero-filled, and the row of its two buttons.
#pragma once

#include <string>

#include <QString>

#include "kit/controls.h"

class QDialog;
class QGridLayout;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace korvex::factwnd {

// A code edit (series, number, period) kept zero-filled, starting with `inicial`.
kit::KEdit* Codigo(kit::KEdit* e, const std::string& inicial = {});

// What a code edit holds: empty stays empty (so that a rule can refuse a missing bound),
// typed digits come zero-filled to the edit's width.
std::string CodigoTecleado(const kit::KEdit* e);

// Adds the row `label`, `a` [, `b`] to `grid` at `row` and moves `row` on.
void Fila(QGridLayout* grid, int& row, const char* label, QWidget* a, QWidget* b = nullptr);

// The dialog's buttons at the foot of `main`, right-aligned: `ok` (the default) and
// "Cancelar", which rejects the dialog. Returns the first; the caller connects it.
QPushButton* Botones(QDialog* dialog, QVBoxLayout* main, const QString& ok, QPushButton** cancel);

}  // namespace korvex::factwnd
