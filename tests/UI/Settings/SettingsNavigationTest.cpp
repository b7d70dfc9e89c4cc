/*
 * Checks the shared SettingsNavigation singleton, which holds at most one pending pane request
 * and, for a profile, an optional section. Setting a request signals requestedPaneChanged only
 * when the stored value differs. takeRequestedPane hands the request over once and clears it
 * together with its section. Each test first resets the singleton to no request, before its spy is
 * made, because the object outlives every test. A last check reads the order of the application
 * panes.
 */
#include "UI/Settings/SettingsNavigation.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

using namespace ovix;

namespace {

using Kind = SettingsSelection::Kind;

TEST(SettingsNavigation, ARequestSignalsOnlyOnChangeAndIsTakenOnce)
{
    SettingsNavigation &navigation = SettingsNavigation::shared();
    // Resetting before the spy is attached keeps this reset out of the count.
    navigation.setRequestedPane(std::nullopt);
    QSignalSpy changed(&navigation, &SettingsNavigation::requestedPaneChanged);

    // Two equal assistant requests: the first changes the stored value and signals, the second
    // matches it and does not.
    navigation.setRequestedPane(SettingsSelection(Kind::assistant));
    navigation.setRequestedPane(SettingsSelection(Kind::assistant));
    EXPECT_EQ(changed.count(), 1) << "an equal value is stored silently";

    const QUuid id = QUuid::createUuid();
    // The count so far: assistant makes 1, profile(id) makes 2, the same id again stays at 2, and
    // a new id makes 3.
    navigation.setRequestedPane(SettingsSelection::profile(id));
    navigation.setRequestedPane(SettingsSelection::profile(id));
    navigation.setRequestedPane(SettingsSelection::profile(QUuid::createUuid()));
    EXPECT_EQ(changed.count(), 3) << "profiles compare by id";

    // Taking clears the request, which is itself a change, so the count goes from 3 to 4.
    const std::optional<SettingsSelection> taken = navigation.takeRequestedPane();
    ASSERT_TRUE(taken);
    EXPECT_EQ(taken->kind(), Kind::profile);
    EXPECT_FALSE(navigation.requestedPane());
    EXPECT_FALSE(navigation.takeRequestedPane()) << "a request is consumed once";
    EXPECT_EQ(changed.count(), 4);
}

TEST(SettingsNavigation, AProfileRequestCanNameItsSectionUntilTaken)
{
    SettingsNavigation &navigation = SettingsNavigation::shared();
    navigation.setRequestedPane(std::nullopt);
    QSignalSpy changed(&navigation, &SettingsNavigation::requestedPaneChanged);
    const QUuid id = QUuid::createUuid();

    // A section request sets the pane to that profile and records the section; repeating it
    // changes neither, so there is one signal.
    navigation.requestProfileSection(id, ProfileSettingsSection::assistant);
    navigation.requestProfileSection(id, ProfileSettingsSection::assistant);
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(navigation.requestedPane(), SettingsSelection::profile(id));
    EXPECT_EQ(navigation.requestedSection(), ProfileSettingsSection::assistant);

    // A plain request for the same profile names no section.
    navigation.setRequestedPane(SettingsSelection::profile(id));
    EXPECT_EQ(navigation.requestedSection(), std::nullopt);
    // The pane is already this profile, so this second signal comes from the section being set
    // again after the plain request cleared it.
    navigation.requestProfileSection(id, ProfileSettingsSection::assistant);
    EXPECT_EQ(changed.count(), 2);
    EXPECT_EQ(navigation.takeRequestedPane(), SettingsSelection::profile(id));
    EXPECT_EQ(navigation.requestedSection(), std::nullopt) << "taken with its pane";
}

TEST(SettingsNavigation, TheApplicationPanesComeInSidebarOrder)
{
    // Titles are collected in the order applicationPanes returns them.
    QStringList titles;
    for (const SettingsSelection::PaneItem &item : SettingsSelection::applicationPanes())
        titles << item.title;
    EXPECT_EQ(titles, (QStringList{"Geral", "Terminal", "Conta", "Assistente", "Temas", "Autocompletar", "Atualizações",
                                   "Permissões"}));
    // A profile selection and an application pane must hash apart, although both are values of the
    // same type.
    EXPECT_NE(qHash(SettingsSelection::profile(QUuid::createUuid())), qHash(SettingsSelection(Kind::general)));
}

} // namespace
