#pragma once

#include <QByteArray>
#include <QJsonObject>

namespace ovix {

// The one tool the model is offered: run_command, which types a command into
// the tab's shell and returns its exit code and output.
namespace RunCommandTool {

// The definition as it goes into a request's "tools": parsed from a fixed
// compact text; an empty object if that text could not be parsed.
QJsonObject definition();
// The fixed text itself.
QByteArray definitionText();

} // namespace RunCommandTool

} // namespace ovix
