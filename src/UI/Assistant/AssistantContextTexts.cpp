/*
 * Supplies the user-facing strings and small derived values for the context chips, their previews
 * and the consent sheet. Each function reads only its arguments (a chip, a build or preference
 * values) and returns new text, so callers can rebuild labels whenever the build changes.
 */
#include "UI/Assistant/AssistantContextTexts.h"

#include "Assistant/SecretRedactor.h"

#include <QStringList>

namespace ovix {

namespace AssistantContextTexts {

// Joins the kinds' raw values in chip order with commas, then '#' and the revision: kinds with raw
// values a and b at revision 7 give "a,b#7", and no chips give "#7". Any change of order,
// membership or revision changes the key.
QString rowKey(const std::vector<AssistantContextChip> &chips, std::uint64_t blocksRevision)
{
    QStringList kinds;
    for (const AssistantContextChip &chip : chips)
        kinds << rawValue(chip.kind);
    return kinds.join(u',') + u'#' + QString::number(blocksRevision);
}

ChipLabel chipLabel(const AssistantContextChip &chip, const AssistantContextBuild *read)
{
    // Starts from the chip's own title with no marks; without a build, or with no item for this
    // kind, that is all it returns.
    ChipLabel label{chip.title, false, QString()};
    const AssistantContextBuild::Item *item = read ? read->item(chip.kind) : nullptr;
    if (!item)
        return label;
    // A folder or host is as long as it reads: its size says nothing.
    const bool sized = chip.kind != AssistantContextKind::directory && chip.kind != AssistantContextKind::host;
    // For example, the title followed by " · " and sizeText of the item's bytes.
    if (sized)
        label.title += QStringLiteral(" \u00B7 ") + AssistantContextBuilder::sizeText(item->bytes);
    label.truncated = item->wasTruncated;
    // Left empty unless at least one secret was masked.
    if (item->maskedSecrets > 0)
        label.secrets = AssistantContextBuilder::secretsText(item->maskedSecrets);
    return label;
}

QString previewToolTip()
{
    return QStringLiteral("Ver o texto exato que será enviado");
}

QString previewAccessibleName(const AssistantContextChip &chip)
{
    // Adds the detail after a comma only when there is one.
    return chip.detail.isEmpty() ? chip.title : chip.title + QStringLiteral(", ") + chip.detail;
}

QString previewAccessibleHint()
{
    return QStringLiteral("Mostra o texto que será enviado");
}

QString removeToolTip(const QString &title)
{
    // Lowercased because the title sits mid-sentence here.
    return QStringLiteral("Não enviar ") + title.toLower() + QStringLiteral(" nesta mensagem");
}

QString removeAccessibleName(const QString &title)
{
    return QStringLiteral("Remover ") + title + QStringLiteral(" desta mensagem");
}

// Falls back in this order: the item's text, then the timeout notice when redaction timed out,
// then the nothing-to-send text.
QString previewText(const AssistantContextBuild &read, AssistantContextKind kind)
{
    if (const AssistantContextBuild::Item *item = read.item(kind))
        return item->text;
    if (read.redactionTimedOut)
        return QStringLiteral("Ocultar segredos demorou demais: a mensagem iria sem o contexto do terminal.");
    return QStringLiteral("Nada para enviar neste item.");
}

QString secretsNotHiddenWarning()
{
    return QStringLiteral("Segredos não estão sendo ocultados (Ajustes › Assistente).");
}

QString consentExplanation(AssistantProvider provider)
{
    // The own service is reached through the account, whatever the profile
    // chose: naming the profile's provider there would be false.
    const QString recipient = provider == AssistantProvider::ovixAI
        ? QStringLiteral("O texto vai ao OVIX AI, pela sua conta.")
        : QStringLiteral("O texto vai ao provedor que você escolheu para este perfil.");
    return QStringLiteral("Para responder, o Assistente precisa ler o que o terminal mostrou. ") + recipient;
}

// Always four rows: the mode, the size cap of 32768 bytes through sizeText, either masking with
// the mask shown literally or the warning row (the only one marked true), and the chips hint.
std::vector<ConsentRow> consentRows(AssistantContextMode mode, bool redactsSecrets)
{
    std::vector<ConsentRow> rows;
    rows.push_back({QStringLiteral("terminal"), QStringLiteral("Contexto enviado: ") + title(mode), false});
    rows.push_back({QStringLiteral("scalemass"),
                    QStringLiteral("No máximo ") + AssistantContextBuilder::sizeText(32768)
                        + QStringLiteral(" por mensagem; o que é mais antigo é cortado primeiro."),
                    false});
    if (redactsSecrets) {
        rows.push_back({QStringLiteral("eye.slash"),
                        QStringLiteral("Segredos conhecidos (chaves, tokens, senhas) são trocados por \"")
                            + SecretRedactor::kMask.toString() + QStringLiteral("\" antes de sair."),
                        false});
    } else {
        rows.push_back({QStringLiteral("exclamationmark.triangle"),
                        QStringLiteral("Ocultar segredos está desligado: nada será mascarado."), true});
    }
    rows.push_back({QStringLiteral("chip.extension"),
                    QStringLiteral("Os chips acima do campo mostram o que vai, e o x tira cada item de uma mensagem."),
                    false});
    return rows;
}

} // namespace AssistantContextTexts

} // namespace ovix
