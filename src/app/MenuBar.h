#pragma once

namespace ovix::app {

class Application;
class MainWindow;

// The window's menu bar: "OVIX", "Arquivo", "Editar", "Visualizar",
// "Sessão" and "Blocos", each item acting on this window's workspace and its
// selected tab. Titles, checks and enabled states follow every change they
// read, so a shortcut is live exactly when its item is enabled.
void buildMenuBar(MainWindow &window, Application &application);

} // namespace ovix::app
