// SPDX-License-Identifier: MIT
#include "Platform/Defaults.h"
#include "Support/TemporaryFolder.h"
#include "Tessellon/App/Onboarding/OnboardingModel.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>

namespace tessellon::app::testing {
namespace {

using Step = OnboardingModel::Step;

class OnboardingModelTest : public ::testing::Test {
protected:
    OnboardingModelTest()
        : defaults(QString::fromStdString((folder / "settings.json").string()))
    {
    }
    std::optional<QString> stored() const { return defaults.string(OnboardingModel::stepKey); }

    tessellon::testing::TemporaryFolder folder;
    platform::Defaults defaults;
};

TEST_F(OnboardingModelTest, RestoresFromEveryStoredValue)
{
    struct Case {
        std::optional<const char*> stored;
        Step step;
    };
    const Case cases[] = {
        {std::nullopt, Step::welcome},
        {"welcome", Step::welcome},
        {"recording", Step::recording},
        {"agent", Step::agent},
        {"widgets", Step::widgets},
        {"fallback", Step::fallback},
        {"shortcut", Step::shortcut},
        {"done", Step::done},
        {"finished", Step::welcome},
        {"", Step::welcome},
        {"Agent", Step::welcome},
        {" agent", Step::welcome},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored.value_or("(absent)"));
        if (c.stored)
            defaults.setString(OnboardingModel::stepKey, QString::fromUtf8(*c.stored));
        else
            defaults.remove(OnboardingModel::stepKey);
        QSignalSpy writes(&defaults, &platform::Defaults::changed);
        OnboardingModel model(defaults);
        EXPECT_EQ(model.step(), c.step);
        EXPECT_TRUE(model.opensAtLogin()) << "on in every new model, a resumed one too";
        EXPECT_EQ(writes.count(), 0) << "restoring writes nothing";
        // An unknown text stays until the next step change overwrites it.
        EXPECT_EQ(stored(), c.stored ? std::optional(QString::fromUtf8(*c.stored)) : std::nullopt);
    }
}

TEST_F(OnboardingModelTest, NextAndBackStoreEachStepAndStopAtTheEnds)
{
    struct Case {
        Step from;
        bool forward;
        Step to;
        bool writes;
    };
    const Case cases[] = {
        {Step::welcome, true, Step::recording, true},
        {Step::recording, true, Step::agent, true},
        {Step::agent, true, Step::widgets, true},
        {Step::widgets, true, Step::fallback, true},
        {Step::fallback, true, Step::shortcut, true},
        {Step::shortcut, true, Step::done, true},
        {Step::done, true, Step::done, false},
        {Step::welcome, false, Step::welcome, false},
        {Step::recording, false, Step::welcome, true},
        {Step::agent, false, Step::recording, true},
        {Step::widgets, false, Step::agent, true},
        {Step::fallback, false, Step::widgets, true},
        {Step::shortcut, false, Step::fallback, true},
        {Step::done, false, Step::shortcut, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(OnboardingModel::name(c.from).toStdString() + (c.forward ? " next" : " back"));
        defaults.setString(OnboardingModel::stepKey, OnboardingModel::name(c.from));
        OnboardingModel model(defaults);
        QSignalSpy writes(&defaults, &platform::Defaults::changed);
        QSignalSpy changes(&model, &OnboardingModel::stepChanged);
        c.forward ? model.next() : model.back();
        EXPECT_EQ(model.step(), c.to);
        EXPECT_EQ(writes.count(), c.writes ? 1 : 0);
        EXPECT_EQ(changes.count(), c.writes ? 1 : 0);
        EXPECT_EQ(stored(), OnboardingModel::name(c.writes ? c.to : c.from));
    }
}

TEST_F(OnboardingModelTest, SevenNextsWalkTheOrderOnce)
{
    OnboardingModel model(defaults);
    QSignalSpy writes(&defaults, &platform::Defaults::changed);
    QStringList walked;
    for (int i = 0; i < 7; ++i) {
        model.next();
        walked << OnboardingModel::name(model.step());
    }
    EXPECT_EQ(walked.join(u','), QStringLiteral("recording,agent,widgets,fallback,shortcut,done,done"));
    EXPECT_EQ(writes.count(), 6);
}

TEST_F(OnboardingModelTest, AssigningTheSameStepStoresItAgain)
{
    OnboardingModel model(defaults);
    defaults.setString(OnboardingModel::stepKey, QStringLiteral("finished"));
    model.setStep(Step::welcome);
    EXPECT_EQ(stored(), QStringLiteral("welcome"));
}

TEST_F(OnboardingModelTest, ContinueTitleAndEnabledRulePerStep)
{
    struct Case {
        Step step;
        bool agentsFound;
        bool detecting;
        int missing;
        const char* title;
        bool enabled;
    };
    const Case cases[] = {
        {Step::welcome, false, false, 3, "Get Started", true},
        {Step::recording, true, false, 0, "Continue", true},
        {Step::recording, true, false, 1, "Continue", false},
        {Step::recording, true, false, 3, "Continue", false},
        {Step::agent, false, false, 3, "Skip for Now", true},
        {Step::agent, false, true, 3, "Continue", true},
        {Step::agent, true, false, 0, "Continue", true},
        {Step::agent, true, true, 0, "Continue", true},
        {Step::widgets, false, false, 2, "Continue", true},
        {Step::fallback, false, false, 2, "Continue", true},
        {Step::shortcut, false, false, 2, "Continue", true},
        {Step::done, false, false, 3, "Start Using Tessellon", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(OnboardingModel::name(c.step).toStdString());
        EXPECT_EQ(OnboardingModel::continueTitle(c.step, c.agentsFound, c.detecting), QString::fromUtf8(c.title));
        EXPECT_EQ(OnboardingModel::continueEnabled(c.step, c.missing), c.enabled);
    }
}

TEST_F(OnboardingModelTest, FinishStoresOnboardedRemovesTheStepThenRunsTheAction)
{
    defaults.setString(OnboardingModel::stepKey, QStringLiteral("done"));
    OnboardingModel model(defaults);
    std::optional<bool> onboardedWhenRun;
    bool stepGoneWhenRun = false;
    model.onFinish = [&] {
        onboardedWhenRun = defaults.boolValue(OnboardingModel::onboardedKey);
        stepGoneWhenRun = !defaults.contains(OnboardingModel::stepKey);
    };
    model.finish();
    EXPECT_EQ(onboardedWhenRun, true);
    EXPECT_TRUE(stepGoneWhenRun);
}

} // namespace
} // namespace tessellon::app::testing
