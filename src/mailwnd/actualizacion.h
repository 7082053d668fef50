// The update check as the user meets it: from the configuration's button, and once
// after start-up when it is due. The version text is read on a worker thread; the
// answer is a message, never a download.
#pragma once

class QWidget;

namespace korvex::mailwnd {

// lInicio: the check after start-up, which speaks only of a newer version and only
// when the workstation's period says it is due.
void ComprobarActualizaciones(QWidget* parent, bool lInicio);

}  // namespace korvex::mailwnd
