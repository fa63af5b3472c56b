// SPDX-License-Identifier: MIT
#pragma once

#include "Tessellon/App/Authoring/StageFit.h"

#include <QAbstractButton>
#include <QImage>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

namespace tessellon::app {

class EditorForm;
class ImageStore;
class IslandModel;
class IslandView;
class SegmentedPicker;

// A widget as the island draws it, inside a page: the island hangs from the top of a small
// picture of the desktop, under a strip that stands for the menu bar, shrunk uniformly when the
// stage is too narrow or the card too tall (StageFit), with a badge saying so. Below it a picker
// of the widget's states (two or more); a click on an island that has a card asks to open or
// close it. The stage draws an island model its caller owns, through the island's own view
// painting at the scale; it renders nothing itself and changes nothing but what it asks for
// through its signals. It repaints while the island moves and not otherwise. Main thread only.
class PreviewStage : public QWidget {
    Q_OBJECT

public:
    static constexpr int stageHeight = 460;
    static constexpr double wallpaperZoom = 1.6;

    // `model` and `images` must outlive the stage.
    PreviewStage(IslandModel& model, ImageStore& images, QWidget* parent = nullptr);
    ~PreviewStage() override;

    // A state's name as the picker shows it: split at "_", "-" and spaces, empty pieces dropped,
    // each piece's first character upper-cased, joined with single spaces.
    static QString title(const std::string& state);

    void setStates(std::vector<std::string> states);
    const std::vector<std::string>& states() const { return m_states; }
    void setState(std::optional<std::string> state);
    void setShowsCard(bool showsCard);
    bool showsCard() const { return m_showsCard; }
    // Drawn over the scene at full size, under the picker and the badge; the stage takes it.
    void setOverlay(QWidget* overlay);
    // The user's desktop picture behind the island; a null image gives the neutral gradient.
    void setDesktopPicture(const QImage& picture);
    // Both ways: the form's state and card switch drive the stage, its choices write the form.
    void bind(EditorForm& form);

    const StageFit& fit() const { return m_fit; }
    // Where the island is drawn now (its laid-out size at the scale), in the stage.
    QRectF islandArea() const;
    SegmentedPicker* picker() const { return m_picker; }
    QAbstractButton* cardToggle() const { return m_toggle; }
    QWidget* badge() const { return m_badge; }
    bool isAnimating() const { return m_frames.isActive(); }

    QSize sizeHint() const override { return {560, stageHeight}; }
    QSize minimumSizeHint() const override { return {0, stageHeight}; }

signals:
    void stateChosen(const std::string& state);
    void showsCardToggled(bool showsCard);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void follow();
    void measure();
    void arrange();
    void tick();
    void paintWallpaper(QPainter& painter);
    const QPixmap& backdrop();

    IslandModel& m_model;
    IslandView* m_view; // never shown: the stage paints it
    StageFit m_fit;
    std::vector<std::string> m_states;
    std::optional<std::string> m_state;
    bool m_showsCard = false;
    QImage m_picture;
    // The wallpaper with the menu bar's strip, cut to the rounded corners: scaling a desktop
    // picture smoothly takes milliseconds, and the island repaints the stage at every frame it moves.
    QPixmap m_backdrop;
    double m_backdropStrip = -1;
    SegmentedPicker* m_picker;
    QAbstractButton* m_toggle;
    QWidget* m_badge;
    QPointer<QWidget> m_overlay;
    QTimer m_frames;
};

} // namespace tessellon::app
