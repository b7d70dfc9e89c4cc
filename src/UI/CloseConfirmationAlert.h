#pragma once

#include "Workspace/CloseConfirmation.h"

class QWidget;

namespace ovix {

// Shows the confirmation as a modal alert over `parent` ("Cancelar" first
// and default, then the confirming action) and answers true only when the
// action was chosen: Return, Escape and closing the alert answer false.
// Main thread; returns once the user answered.
bool runCloseConfirmationAlert(const CloseConfirmation &confirmation, QWidget *parent);

} // namespace ovix
