#pragma once

#include <QString>
#include <QToolButton>

#include <span>

class QActionGroup;
class QMenu;

namespace ovix {

class AssistantPreferences;

// The assistant's answer settings in the destination bar: model and effort
// of the product's own service, and the answer style. Its label says what is
// chosen ("Sonnet 5.5 · alto · padrão", or the style alone). Main thread.
class AnswerMenu final : public QToolButton
{
    Q_OBJECT

public:
    // One item of a group: the menu's label and the stored value.
    struct Choice {
        QString label;
        QString value;
    };
    static std::span<const Choice> models();
    static std::span<const Choice> efforts();
    static std::span<const Choice> styles();

    // The label of the stored value, or the group's default for a value
    // that matches no item ("Haiku 5.5", "alto", "Padrão").
    static QString modelTitle(const QString &value);
    static QString effortWord(const QString &value);
    static QString styleTitle(const QString &value);
    static QString fullLabel(const AssistantPreferences &preferences, bool ovixAI);
    static QString label(const AssistantPreferences &preferences, bool ovixAI, bool compact);
    static QString help(bool ovixAI);

    AnswerMenu(AssistantPreferences &preferences, QWidget *parent = nullptr);

    void setOvixAI(bool ovixAI);
    void setCompact(bool compact);
    bool isOvixAI() const { return m_ovixAI; }
    QMenu *answerMenu() const { return m_menu; }
    // Reads the preferences again (the label and the checked items).
    void refresh();

private:
    void rebuildMenu();

    AssistantPreferences &m_preferences;
    QMenu *m_menu;
    bool m_ovixAI = false;
    bool m_compact = false;
};

} // namespace ovix
