// The panel header's provider text: cut to the room it has, its whole text
// stays one hover away.
#include "UI/Assistant/AssistantConversationHeader.h"
#include "UI/Composer/ElidedLabel.h"

#include "../Composer/ComposerBarsTestSupport.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>

using namespace ovix;

namespace {

TEST(AssistantConversationHeader, AnElidedProviderKeepsItsWholeTextInTheTooltip)
{
    AssistantConversationHeader header(test::linuxKeyLabels());
    header.resize(300, header.sizeHint().height());
    header.show();
    AssistantConversationHeader::State state;
    state.providerLine = QStringLiteral("ChatGPT não conectado · Conclua a entrada no navegador…");
    state.showsClose = true;
    header.setState(state);
    ElidedLabel &provider = *header.providerLabel();
    ASSERT_TRUE(test::waitUntil([&] { return provider.isElided(); })) << provider.text().toStdString();
    EXPECT_EQ(provider.fullText(), state.providerLine);
    EXPECT_EQ(provider.toolTip(), state.providerLine);
}

} // namespace
