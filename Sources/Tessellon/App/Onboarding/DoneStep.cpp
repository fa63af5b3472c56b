// SPDX-License-Identifier: MIT
#include "Tessellon/App/Onboarding/DoneStep.h"

#include "Tessellon/App/MainWindow/SettingsBlocks.h"
#include "Tessellon/App/MainWindow/ViewPieces.h"
#include "Tessellon/App/Onboarding/OnboardingModel.h"
#include "Tessellon/App/Onboarding/OnboardingPieces.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tessellon::app {

std::array<DoneStep::Tip, 2> DoneStep::tips(const QString& launcherKeys)
{
    // An empty island is invisible on a screen without a notch: the first tip names the way in.
    const QString open = launcherKeys.isEmpty()
        ? QStringLiteral("Hover the top middle of the screen to open a widget, or right-click it to open Tessellon.")
        : QStringLiteral("Press ") + launcherKeys + QStringLiteral(" to open the launcher, or hover the island at the top of the screen.");
    return {{
        {QStringLiteral("cursorarrow"), systemBlue(), open},
        {QStringLiteral("menubar.rectangle"), systemGray(),
            QStringLiteral("Settings are in the menu of Tessellon's icon in the tray. Without a tray, open Tessellon again from your applications.")},
    }};
}

DoneStep::DoneStep(OnboardingModel& model, const QString& launcherKeys, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(20);
    layout->addWidget(new StepTitle(QStringLiteral("You're all set"),
        QStringLiteral("Widgets show up in the island when they have something for you."), this));

    auto* login = new Card(surfaceFill(), 14, this);
    auto* row = new QHBoxLayout(login);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(14);
    row->addWidget(new IconSquare(QStringLiteral("power"), systemGreen(), 30, 8, 14, login), 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(plainLabel(QStringLiteral("Open Tessellon when you log in"), systemFont(13, QFont::DemiBold), login));
    auto* detail = plainLabel(QStringLiteral("So widgets are there after a restart."), systemFont(11), login);
    setTextColor(detail, secondaryColor(login));
    texts->addWidget(detail);
    row->addLayout(texts, 1);
    row->addSpacing(12);
    auto* toggle = new Switch(QStringLiteral("Open Tessellon when you log in"), login);
    toggle->setChecked(model.opensAtLogin());
    connect(toggle, &QAbstractButton::toggled, &model, &OnboardingModel::setOpensAtLogin);
    connect(&model, &OnboardingModel::opensAtLoginChanged, toggle, [toggle, &model] {
        if (toggle->isChecked() != model.opensAtLogin())
            toggle->setChecked(model.opensAtLogin());
    });
    row->addWidget(toggle, 0, Qt::AlignVCenter);
    m_switch = toggle;
    layout->addWidget(login);

    auto* tipsRow = new QHBoxLayout;
    tipsRow->setSpacing(8);
    for (const Tip& tip : tips(launcherKeys)) {
        auto* tile = new Card(surfaceFill(), 14, this);
        tile->setAccessibleName(tip.text);
        auto* line = new QHBoxLayout(tile);
        line->setContentsMargins(10, 10, 10, 10);
        line->setSpacing(10);
        line->addWidget(new IconSquare(tip.symbol, tip.tint, 26, 7, 12, tile), 0, Qt::AlignVCenter);
        line->addWidget(plainLabel(tip.text, systemFont(11), tile, true), 1);
        tipsRow->addWidget(tile, 1);
    }
    layout->addLayout(tipsRow);
    layout->addStretch(1);
}

} // namespace tessellon::app

#include "moc_DoneStep.cpp"
