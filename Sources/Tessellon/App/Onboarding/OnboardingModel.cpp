// SPDX-License-Identifier: MIT
#include "Tessellon/App/Onboarding/OnboardingModel.h"

#include "Platform/Defaults.h"

namespace tessellon::app {

QString OnboardingModel::name(Step step)
{
    switch (step) {
    case Step::welcome: return QStringLiteral("welcome");
    case Step::recording: return QStringLiteral("recording");
    case Step::agent: return QStringLiteral("agent");
    case Step::widgets: return QStringLiteral("widgets");
    case Step::fallback: return QStringLiteral("fallback");
    case Step::shortcut: return QStringLiteral("shortcut");
    case Step::done: return QStringLiteral("done");
    }
    return {};
}

std::optional<OnboardingModel::Step> OnboardingModel::stepNamed(const QString& text)
{
    for (Step step : allSteps)
        if (name(step) == text)
            return step;
    return std::nullopt;
}

int OnboardingModel::position(Step step)
{
    return int(step);
}

QString OnboardingModel::continueTitle(Step step, bool agentsFound, bool detectingAgents)
{
    switch (step) {
    case Step::welcome: return QStringLiteral("Get Started");
    case Step::agent:
        return !agentsFound && !detectingAgents ? QStringLiteral("Skip for Now") : QStringLiteral("Continue");
    case Step::done: return QStringLiteral("Start Using Tessellon");
    default: return QStringLiteral("Continue");
    }
}

bool OnboardingModel::continueEnabled(Step step, int missingPermissions)
{
    return step != Step::recording || missingPermissions <= 0;
}

OnboardingModel::OnboardingModel(platform::Defaults& defaults, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
{
    if (const auto stored = defaults.string(stepKey))
        m_step = stepNamed(*stored).value_or(Step::welcome);
}

void OnboardingModel::setStep(Step step)
{
    m_step = step;
    m_defaults.setString(stepKey, name(step));
    emit stepChanged();
}

void OnboardingModel::next()
{
    const int at = position(m_step);
    if (at + 1 < int(allSteps.size()))
        setStep(allSteps[std::size_t(at + 1)]);
}

void OnboardingModel::back()
{
    const int at = position(m_step);
    if (at > 0)
        setStep(allSteps[std::size_t(at - 1)]);
}

void OnboardingModel::setOpensAtLogin(bool on)
{
    if (on == m_opensAtLogin)
        return;
    m_opensAtLogin = on;
    emit opensAtLoginChanged();
}

void OnboardingModel::finish()
{
    m_defaults.setBool(onboardedKey, true);
    m_defaults.remove(stepKey);
    // The action may close the window that owns this model.
    const auto action = onFinish;
    action();
}

} // namespace tessellon::app

#include "moc_OnboardingModel.cpp"
