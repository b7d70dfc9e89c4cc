#pragma once

#include "Assistant/AssistantContextMode.h"

#include <QObject>
#include <QString>

namespace ovix {

class UserDefaults;

// The assistant settings shared by every tab, kept in the user's
// preferences under "ovix.assistant." keys. Each is read once at creation,
// normalised there (a stored value of the wrong type or an unknown text
// reads as the default, and nothing is written back), and written at once
// on every real change, with one change signal per property. The string
// setters do not validate: callers assign raw values.
//
// Main thread only. The store must outlive the object.
class AssistantPreferences final : public QObject
{
    Q_OBJECT

public:
    explicit AssistantPreferences(UserDefaults &defaults, QObject *parent = nullptr);

    // Over the standard preferences; lives for the whole run.
    static AssistantPreferences &shared();

    AssistantContextMode contextMode() const { return m_contextMode; }
    bool redactSecrets() const { return m_redactSecrets; }
    bool contextConsent() const { return m_contextConsent; }
    bool useOVIXAI() const { return m_useOVIXAI; }
    const QString &ovixAIModel() const { return m_ovixAIModel; }
    const QString &ovixAIEffort() const { return m_ovixAIEffort; }
    const QString &assistantStyle() const { return m_assistantStyle; }
    bool agentInline() const { return m_agentInline; }

    void setContextMode(AssistantContextMode mode);
    void setRedactSecrets(bool on);
    void setContextConsent(bool on);
    void setUseOVIXAI(bool on);
    void setOvixAIModel(const QString &model);
    void setOvixAIEffort(const QString &effort);
    void setAssistantStyle(const QString &style);
    void setAgentInline(bool on);

    UserDefaults &defaults() const { return m_defaults; }

signals:
    void contextModeChanged();
    void redactSecretsChanged();
    void contextConsentChanged();
    void useOVIXAIChanged();
    void ovixAIModelChanged();
    void ovixAIEffortChanged();
    void assistantStyleChanged();
    void agentInlineChanged();

private:
    void write(const QString &key, const QVariant &value);

    UserDefaults &m_defaults;
    AssistantContextMode m_contextMode;
    bool m_redactSecrets;
    bool m_contextConsent;
    bool m_useOVIXAI;
    QString m_ovixAIModel;
    QString m_ovixAIEffort;
    QString m_assistantStyle;
    bool m_agentInline;
};

} // namespace ovix
