/*
 * Fixes Brazilian Portuguese as the locale Qt formats with and loads Qt's own translations for it.
 * installQtTranslations() does its work once through a function-local static, so the first call's
 * answer, success or failure, is what every later call gets.
 */
#include "Platform/PortugueseLocale.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QTranslator>

namespace ovix::PortugueseLocale {

namespace {
Q_LOGGING_CATEGORY(lcLocale, "dev.ovix.terminal.locale")
}

QLocale locale()
{
    return QLocale(QLocale::Portuguese, QLocale::Brazil);
}

void makeDefault()
{
    QLocale::setDefault(locale());
}

bool installQtTranslations()
{
    // Called before the application object exists, this answers false, and that false is kept for
    // every later call.
    static const bool installed = [] {
        QCoreApplication *application = QCoreApplication::instance();
        if (!application)
            return false;
        const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
        // Owned by the application, so it lives as long as the texts it gives.
        auto *translator = new QTranslator(application);
        if (!translator->load(QStringLiteral("qtbase_pt_BR"), folder)) {
            qCWarning(lcLocale).noquote() << "Qt's Brazilian Portuguese texts not found in" << folder
                                          << "- Qt's own dialogs stay in English";
            delete translator;
            return false;
        }
        return QCoreApplication::installTranslator(translator);
    }();
    return installed;
}

} // namespace ovix::PortugueseLocale
