// The transition model's state table, row by row: which of rest, held and
// moving each operation leads to, with presented, the held reserve, the
// target, the generation and the result.
#include "UI/Composer/AssistantPanelTransitionModel.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>

using namespace ovix;

namespace {

// The docked layout reserves its width, 420, whereas the overlay reserves nothing, which is why
// the rows holding it show a reserve of 0.
const AssistantPanelLayout kDockedAt420{AssistantPanelLayout::Kind::docked, 420};
const AssistantPanelLayout kOverlayAt300{AssistantPanelLayout::Kind::overlay, 300};

// Derived from the model by transitionState, since the model reports moving and held separately.
enum class TransitionState { rest, held, moving };

struct TransitionExpected {
    TransitionState state;
    bool presented;
    // The inset held for the terminal, absent at rest.
    std::optional<double> reserve;
    // The open state the model is heading toward, which can differ from presented while holding or
    // moving.
    bool target;
    int generation; // every setup starts from 0
    std::optional<bool> result; // absent for operations without one
};

// The setup brings a fresh, closed model to the starting state, and the operation runs the step
// under test and returns its result.
struct TransitionRow {
    const char *name;
    std::function<void(AssistantPanelTransitionModel &)> setup;
    std::function<std::optional<bool>(AssistantPanelTransitionModel &)> operation;
    TransitionExpected expected;
};

TransitionState transitionState(const AssistantPanelTransitionModel &model)
{
    // Moving is checked first because a moving model also holds a reserve; for example, beginning
    // to open while at rest leaves 420 held.
    if (model.isMoving())
        return TransitionState::moving;
    return model.heldReserve() ? TransitionState::held : TransitionState::rest;
}

// The model starts closed and at rest; these bring it elsewhere.
void fromRest(AssistantPanelTransitionModel &) {}
void fromHeldOpen(AssistantPanelTransitionModel &model)
{
    // Holding changes neither presented nor the generation, as the held rows keep false and 0.
    model.hold(true, kDockedAt420);
}
// Opening, docked: presented, moving, generation 1.
void fromMovingOpen(AssistantPanelTransitionModel &model)
{
    model.begin(true, kDockedAt420);
}

// Wraps hold and sync, which return nothing, so every row yields an optional that compares against
// an absent expected result.
std::optional<bool> withoutResult(std::function<void()> run)
{
    run();
    return std::nullopt;
}

} // namespace

// begin returns true, flips presented and increments the generation only when asked for the state
// other than presented; otherwise it only replaces the reserve. finish(n) succeeds only while
// moving and only with the current generation. sync always ends at rest and increments the
// generation in every row except rest with the presented state.
TEST(AssistantPanelTransitionModel, EveryRowOfTheStateTable)
{
    using M = AssistantPanelTransitionModel;
    const std::vector<TransitionRow> rows = {
        {"rest, hold open docked: held at the panel's width", fromRest,
         [](M &m) { return withoutResult([&] { m.hold(true, kDockedAt420); }); }, {TransitionState::held, false, 420, true, 0, {}}},
        {"rest, hold open laid over: held at nothing", fromRest,
         [](M &m) { return withoutResult([&] { m.hold(true, kOverlayAt300); }); }, {TransitionState::held, false, 0, true, 0, {}}},
        {"held, hold closed: held at nothing, target replaced", fromHeldOpen,
         [](M &m) { return withoutResult([&] { m.hold(false, kDockedAt420); }); }, {TransitionState::held, false, 0, false, 0, {}}},
        {"moving, hold closed: still moving", fromMovingOpen,
         [](M &m) { return withoutResult([&] { m.hold(false, kDockedAt420); }); }, {TransitionState::moving, true, 0, false, 1, {}}},
        {"rest, begin open: moving", fromRest, [](M &m) { return m.begin(true, kDockedAt420); },
         {TransitionState::moving, true, 420, true, 1, true}},
        {"held, begin open: moving", fromHeldOpen, [](M &m) { return m.begin(true, kDockedAt420); },
         {TransitionState::moving, true, 420, true, 1, true}},
        {"moving, begin the other way: moving again", fromMovingOpen, [](M &m) { return m.begin(false, kDockedAt420); },
         {TransitionState::moving, false, 0, false, 2, true}},
        {"rest, begin as presented: rest", fromRest, [](M &m) { return m.begin(false, kDockedAt420); },
         {TransitionState::rest, false, std::nullopt, false, 0, false}},
        {"held, begin as presented: rest", [](M &m) { m.hold(false, kDockedAt420); },
         [](M &m) { return m.begin(false, kDockedAt420); }, {TransitionState::rest, false, std::nullopt, false, 0, false}},
        {"moving, begin as presented: moving, reserve replaced", fromMovingOpen,
         [](M &m) { return m.begin(true, kOverlayAt300); }, {TransitionState::moving, true, 0, true, 1, false}},
        {"moving, finish the current one on target: rest", fromMovingOpen, [](M &m) { return m.finish(1); },
         {TransitionState::rest, true, std::nullopt, true, 1, true}},
        {"moving, finish the current one off target: held",
         [](M &m) {
             // The target is turned to closed mid-transition, so finishing the open transition
             // lands off target and stays held at 0.
             m.begin(true, kDockedAt420);
             m.hold(false, kDockedAt420);
         },
         [](M &m) { return m.finish(1); }, {TransitionState::held, true, 0, false, 1, true}},
        {"moving, finish an older one: unchanged", fromMovingOpen, [](M &m) { return m.finish(0); },
         {TransitionState::moving, true, 420, true, 1, false}},
        {"held, finish the current number while not moving: unchanged", fromHeldOpen, [](M &m) { return m.finish(0); },
         {TransitionState::held, false, 420, true, 0, false}},
        {"rest, sync as presented: unchanged", fromRest, [](M &m) { return withoutResult([&] { m.sync(false); }); },
         {TransitionState::rest, false, std::nullopt, false, 0, {}}},
        {"rest, sync the other way: rest, opened", fromRest, [](M &m) { return withoutResult([&] { m.sync(true); }); },
         {TransitionState::rest, true, std::nullopt, true, 1, {}}},
        {"held, sync as presented: rest", fromHeldOpen, [](M &m) { return withoutResult([&] { m.sync(false); }); },
         {TransitionState::rest, false, std::nullopt, false, 1, {}}},
        {"moving, sync as presented: rest", fromMovingOpen, [](M &m) { return withoutResult([&] { m.sync(true); }); },
         {TransitionState::rest, true, std::nullopt, true, 2, {}}},
    };
    for (const TransitionRow &row : rows) {
        SCOPED_TRACE(row.name);
        // Every row starts from a fresh model constructed closed, at rest, at generation 0.
        AssistantPanelTransitionModel model(false);
        row.setup(model);
        const std::optional<bool> result = row.operation(model);
        const TransitionExpected &expected = row.expected;
        EXPECT_EQ(transitionState(model), expected.state);
        EXPECT_EQ(model.presented(), expected.presented);
        EXPECT_EQ(model.heldReserve(), expected.reserve);
        EXPECT_EQ(model.target(), expected.target);
        EXPECT_EQ(model.generation(), expected.generation);
        EXPECT_EQ(result, expected.result);
    }
}

// A transition overtaken by a later one: its completion carries an old
// number and changes nothing; the later one's completes.
TEST(AssistantPanelTransitionModel, AnOvertakenCompletionChangesNothing)
{
    // This model starts open, so the first begin closes it.
    AssistantPanelTransitionModel model(true);
    int changes = 0;
    QObject::connect(&model, &AssistantPanelTransitionModel::heldReserveChanged, [&] { ++changes; });
    // The number a transition's finish expects is the generation right after its begin, so closing
    // + 1 names the overtaken closing and reopening + 1 names the reopening.
    const int closing = model.generation();
    ASSERT_TRUE(model.begin(false, kDockedAt420));
    const int reopening = model.generation();
    ASSERT_TRUE(model.begin(true, kDockedAt420));
    EXPECT_FALSE(model.finish(closing + 1));
    EXPECT_EQ(model.heldReserve(), 420) << "the inset stays held while the reopening runs";
    EXPECT_TRUE(model.finish(reopening + 1));
    EXPECT_EQ(model.heldReserve(), std::nullopt);
    EXPECT_EQ(model.inset(kDockedAt420), 420) << "computed now, the same width";
    EXPECT_EQ(changes, 3) << "0 on closing, 420 on reopening, cleared at the end";
}
