#include "Assistant/AssistantPreferences.h"

#include "Models/AssistantStyle.h"
#include "Models/OVIXAIEffort.h"
#include "Models/OVIXAIModel.h"
#include "Platform/UserDefaults.h"

namespace ovix {

namespace {

const QString kContextMode = QStringLiteral("ovix.assistant.contextMode");
const QString kRedactSecrets = QStringLiteral("ovix.assistant.redactSecrets");
const QString kContextConsent = QStringLiteral("ovix.assistant.contextConsent");
const QString kUseOVIXAI = QStringLiteral("ovix.assistant.useOVIXAI");
const QString kOvixAIModel = QStringLiteral("ovix.assistant.ovixAIModel");
const QString kOvixAIEffort = QStringLiteral("ovix.assistant.ovixAIEffort");
const QString kStyle = QStringLiteral("ovix.assistant.style");
const QString kAgentInline = QStringLiteral("ovix.assistant.agentInline");

bool readBool(const UserDefaults &defaults, const QString &key, bool fallback)
{
    const QVariant stored = defaults.value(key);
    return stored.typeId() == QMetaType::Bool ? stored.toBool() : fallback;
}

// The stored text when it is one of the enumeration's raw values.
template <class E>
QString readRaw(const UserDefaults &defaults, const QString &key, E fallback)
{
    const std::optional<QString> stored = defaults.string(key);
    if (stored && fromRawValue<E>(*stored))
        return *stored;
    return rawValue(fallback);
}

} // namespace

AssistantPreferences::AssistantPreferences(UserDefaults &defaults, QObject *parent)
    : QObject(parent),
      m_defaults(defaults),
      m_contextMode(fromRawValue<AssistantContextMode>(defaults.string(kContextMode).value_or(QString()))
                        .value_or(kDefaultAssistantContextMode)),
      m_redactSecrets(readBool(defaults, kRedactSecrets, true)),
      m_contextConsent(readBool(defaults, kContextConsent, false)),
      m_useOVIXAI(readBool(defaults, kUseOVIXAI, true)),
      m_ovixAIModel(readRaw(defaults, kOvixAIModel, kDefaultOVIXAIModel)),
      m_ovixAIEffort(readRaw(defaults, kOvixAIEffort, kDefaultOVIXAIEffort)),
      m_assistantStyle(readRaw(defaults, kStyle, kDefaultAssistantStyle)),
      m_agentInline(readBool(defaults, kAgentInline, false))
{
}

AssistantPreferences &AssistantPreferences::shared()
{
    static AssistantPreferences preferences(UserDefaults::standard());
    return preferences;
}

void AssistantPreferences::write(const QString &key, const QVariant &value)
{
    m_defaults.setValue(key, value);
    m_defaults.sync();
}

void AssistantPreferences::setContextMode(AssistantContextMode value)
{
    if (m_contextMode == value)
        return;
    m_contextMode = value;
    write(kContextMode, rawValue(value));
    emit contextModeChanged();
}

void AssistantPreferences::setRedactSecrets(bool value)
{
    if (m_redactSecrets == value)
        return;
    m_redactSecrets = value;
    write(kRedactSecrets, value);
    emit redactSecretsChanged();
}

void AssistantPreferences::setContextConsent(bool value)
{
    if (m_contextConsent == value)
        return;
    m_contextConsent = value;
    write(kContextConsent, value);
    emit contextConsentChanged();
}

void AssistantPreferences::setUseOVIXAI(bool value)
{
    if (m_useOVIXAI == value)
        return;
    m_useOVIXAI = value;
    write(kUseOVIXAI, value);
    emit useOVIXAIChanged();
}

void AssistantPreferences::setOvixAIModel(const QString &value)
{
    if (m_ovixAIModel == value)
        return;
    m_ovixAIModel = value;
    write(kOvixAIModel, value);
    emit ovixAIModelChanged();
}

void AssistantPreferences::setOvixAIEffort(const QString &value)
{
    if (m_ovixAIEffort == value)
        return;
    m_ovixAIEffort = value;
    write(kOvixAIEffort, value);
    emit ovixAIEffortChanged();
}

void AssistantPreferences::setAssistantStyle(const QString &value)
{
    if (m_assistantStyle == value)
        return;
    m_assistantStyle = value;
    write(kStyle, value);
    emit assistantStyleChanged();
}

void AssistantPreferences::setAgentInline(bool value)
{
    if (m_agentInline == value)
        return;
    m_agentInline = value;
    write(kAgentInline, value);
    emit agentInlineChanged();
}

} // namespace ovix
