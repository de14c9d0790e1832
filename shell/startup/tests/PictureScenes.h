#pragma once
// Named scenes of the program's windows for pictures: each scene configures
// the machine (type, ion columns, options), lets the start-up make every
// window against the simulated instrument, brings the windows into its state
// (a login, a beam, a page) and draws them offscreen into PNG files.
// scripts/pictures.sh runs them one by one through the shell tests' program.

#include <functional>
#include <vector>

#include <QByteArray>
#include <QRect>
#include <QString>
#include <QStringList>

class QWidget;

// The screen the pictures are taken for.
inline constexpr int kSceneScreenWidth = 2560;
inline constexpr int kSceneScreenHeight = 1440;

// The machine a scene starts: "KYRDebug.INI" and "Option.ini" before the start-up.
struct SceneMachine {
    int machineType = 0;
    bool firstFib = false;
    bool secondFib = false;
    // "KEY=1" lines of section "KYR OPTION".
    QByteArray options;
};

// The options the shipped data installs.
[[nodiscard]] QByteArray ShippedOptions();

// Draws windows into a folder and counts the files written.
class SceneCamera
{
public:
    explicit SceneCamera(QString folder);

    // The window alone, as <name>.png.
    void window(QWidget* window, const QString& name);
    // The window, then each visible page of each page control in it (a
    // nested control's pages with their own page shown), as
    // <name>-<page object name>.png.
    void windowAndPages(QWidget* window, const QString& name);
    // The windows where they stand on the scene's screen, on one picture of
    // the screen's size, as <name>.png.
    void screen(const std::vector<QWidget*>& windows, const QString& name);
    // The same, of one part of the screen (a window with its open menu).
    void screenPart(const std::vector<QWidget*>& windows, const QRect& part, const QString& name);

    [[nodiscard]] int saved() const { return saved_; }
    [[nodiscard]] const QStringList& failures() const { return failures_; }

private:
    bool save(QWidget* window, const QString& name);
    QString folder_;
    int saved_ = 0;
    QStringList failures_;
};

struct PictureScene {
    const char* name;
    // One line for the list.
    const char* what;
    SceneMachine machine;
    std::function<void(SceneCamera&)> take;
};

[[nodiscard]] const std::vector<PictureScene>& PictureScenes();
// The scene of that name; nullptr for none.
[[nodiscard]] const PictureScene* FindPictureScene(const QString& name);

// A top-level window by object name or class name; nullptr for none.
[[nodiscard]] QWidget* SceneWindow(const QString& name);
// Logs a user of that level in, as the login dialog would, and lets the
// start-up screen's cover go.
void SceneLogin(int level);
