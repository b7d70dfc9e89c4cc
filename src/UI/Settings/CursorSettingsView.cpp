/*
 * Builds the Terminal settings pane in three sections. Each control writes one way into its store,
 * and each store's change signal leads back into a sync method. The sync methods read the stores
 * and set the pickers, the preview, the restore button and the rendering status, so the view keeps
 * no values of its own. The constructor calls them once at the end to show the current values.
 */
#include "UI/Settings/CursorSettingsView.h"

#include "Blocks/BlockPreferences.h"
#include "Terminal/CursorPreferences.h"
#include "Terminal/RenderingPreferences.h"
#include "Theme/ThemeStore.h"
#include "UI/Settings/CursorPreview.h"
#include "UI/Settings/RenderingStatus.h"
#include "UI/Settings/SegmentedControl.h"
#include "UI/ThemeScope.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace ovix {

namespace {

// A segmented picker with its label on the left, as a form row.
QWidget *segmentedRow(const QString &title, QWidget *control, QWidget *parent)
{
    auto *row = new QWidget(parent);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *label = new QLabel(title, row);
    label->setTextFormat(Qt::PlainText);
    label->setBuddy(control);
    // The control is created before the row exists, so it is reparented here to be owned and shown
    // by the row.
    control->setParent(row);
    layout->addWidget(label);
    layout->addWidget(control);
    // The trailing stretch keeps the label and the picker together at the left.
    layout->addStretch(1);
    return row;
}

template <class E>
SegmentedControl *segmentedPicker(const QString &name)
{
    auto *picker = new SegmentedControl(name);
    // One segment per case, in allCases order, titled for display and keyed by its raw value,
    // which pickedTerminalCase later turns back into the case.
    for (const E value : allCases<E>())
        picker->addSegment(title(value), rawValue(value));
    return picker;
}

template <class E>
std::optional<E> pickedTerminalCase(const QVariant &data)
{
    // Returns nothing when the data is not a known raw value, and the callers then leave the store
    // alone.
    return fromRawValue<E>(data.toString());
}

} // namespace

CursorSettingsView::CursorSettingsView(CursorPreferences &cursor, RenderingPreferences &rendering,
                                       BlockPreferences &blocks, ThemeStore &themes, QWidget *parent)
    : SettingsForm(parent)
    , m_cursor(cursor)
    , m_renderingStore(rendering)
    , m_blocks(blocks)
    , m_themes(themes)
{
    setAccessibleName(kTitle);

    SettingsSection *caret = addSection(QStringLiteral("Cursor"));
    m_shape = segmentedPicker<CursorShape>(QStringLiteral("Forma"));
    caret->addRow(segmentedRow(QStringLiteral("Forma"), m_shape, caret));
    m_blink = caret->addPicker(QStringLiteral("Piscar"));
    for (const CursorBlink blink : allCases<CursorBlink>())
        m_blink->addItem(title(blink), rawValue(blink));
    m_preview = new CursorPreview(caret);
    caret->addRow(m_preview);
    caret->addNote(QStringLiteral("A mudança vale na hora, em todas as abas. Um programa como o vim pode trocar o "
                                  "cursor enquanto roda; ao sair, o OVIX volta ao que você escolheu aqui."));
    auto *restoreRow = new QWidget(caret);
    auto *restoreLayout = new QHBoxLayout(restoreRow);
    restoreLayout->setContentsMargins(0, 0, 0, 0);
    m_restore = new QPushButton(QStringLiteral("Restaurar padrão"), restoreRow);
    // Not auto-default, so Enter pressed elsewhere in the form does not press restore.
    m_restore->setAutoDefault(false);
    restoreLayout->addStretch(1);
    restoreLayout->addWidget(m_restore, 0, Qt::AlignVCenter);
    caret->addRow(restoreRow);

    SettingsSection *blockSection = addSection(QStringLiteral("Blocos"));
    m_blocksToggle = blockSection->addToggle(QStringLiteral("Agrupar comando e saída em blocos"));
    blockSection->addNote(QStringLiteral(
        "Cada comando de um shell integrado ganha uma barra na margem, uma faixa no cabeçalho e, à direita, o código "
        "de saída, a duração, o servidor e a pasta. Sem a integração do shell não há blocos, e programas em tela "
        "cheia (vim, less) ficam como são. A mudança vale na hora, em todas as abas."));

    SettingsSection *drawing = addSection(QStringLiteral("Renderização"));
    m_rendering = segmentedPicker<TerminalRendering>(QStringLiteral("Desenho do terminal"));
    drawing->addRow(segmentedRow(QStringLiteral("Desenho do terminal"), m_rendering, drawing));
    m_status = new RenderingStatus(drawing);
    drawing->addRow(m_status);
    drawing->addNote(QStringLiteral("Automática usa a GPU (OpenGL) e volta para a CPU se ela não estiver disponível. "
                                    "A mudança vale na hora, em todas as abas; as cores, a seleção e o cursor são os "
                                    "mesmos nos dois modos."));

    // The controls write through the stores; the stores' signals bring every
    // change back here, whoever made it.
    connect(m_shape, &SegmentedControl::activated, this, [this](int index) {
        // Only a decodable value reaches the store; the picker's shown state is then set by
        // syncCursor through preferenceChanged.
        if (const auto shape = pickedTerminalCase<CursorShape>(m_shape->segmentData(index)))
            m_cursor.setShape(*shape);
    });
    // activated, unlike currentIndexChanged, is not emitted by the setCurrentIndex calls in
    // syncCursor, so syncing never writes back into the store.
    connect(m_blink, &QComboBox::activated, this, [this](int index) {
        if (const auto blink = pickedTerminalCase<CursorBlink>(m_blink->itemData(index)))
            m_cursor.setBlink(*blink);
    });
    connect(m_restore, &QPushButton::clicked, this, [this] { m_cursor.reset(); });
    // clicked, unlike toggled, fires only for the user's action, so setChecked from the store's
    // signal does not write back.
    connect(m_blocksToggle, &QCheckBox::clicked, this, [this](bool on) { m_blocks.setEnabled(on); });
    connect(m_rendering, &SegmentedControl::activated, this, [this](int index) {
        if (const auto choice = pickedTerminalCase<TerminalRendering>(m_rendering->segmentData(index)))
            m_renderingStore.setRendering(*choice);
    });

    connect(&m_cursor, &CursorPreferences::preferenceChanged, this, &CursorSettingsView::syncCursor);
    connect(&m_blocks, &BlockPreferences::enabledChanged, this,
            [this] { m_blocksToggle->setChecked(m_blocks.isEnabled()); });
    // Both the choice and the outcome feed the status, so a change to either one refreshes both
    // the picker and the status.
    connect(&m_renderingStore, &RenderingPreferences::renderingChanged, this, &CursorSettingsView::syncRendering);
    connect(&m_renderingStore, &RenderingPreferences::outcomeChanged, this, &CursorSettingsView::syncRendering);
    connect(&m_themes, &ThemeStore::tokensChanged, this, &CursorSettingsView::syncColors);

    // Fill every control from the stores once, since the signals only report later changes.
    syncCursor();
    m_blocksToggle->setChecked(m_blocks.isEnabled());
    syncRendering();
    syncColors();
}

void CursorSettingsView::syncCursor()
{
    const CursorPreference preference = m_cursor.preference();
    m_shape->setCurrentIndex(m_shape->indexOfData(rawValue(preference.shape)));
    // findData gives -1 for an unknown value, which leaves the combo box with no selection.
    m_blink->setCurrentIndex(m_blink->findData(rawValue(preference.blink)));
    m_preview->setPreference(preference);
    // Restore is enabled only while the preference differs from a default-constructed one.
    m_restore->setEnabled(preference != CursorPreference());
}

void CursorSettingsView::syncRendering()
{
    const TerminalRendering choice = m_renderingStore.rendering();
    m_rendering->setCurrentIndex(m_rendering->indexOfData(rawValue(choice)));
    // The status gets both the choice that was asked for and the outcome the store reports.
    m_status->set(m_renderingStore.outcome(), choice);
}

void CursorSettingsView::syncColors()
{
    const ThemeTokens &tokens = m_themes.tokens();
    // The preview follows the theme's caret, primary text and background colours.
    m_preview->setColors(toQColor(tokens.caret), toQColor(tokens.textPrimary), toQColor(tokens.background));
}

} // namespace ovix
