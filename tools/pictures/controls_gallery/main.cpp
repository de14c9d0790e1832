// A window holding each of the program's own controls, for a look at them
// without the instrument. With a file name argument it saves a picture of the
// window there and ends; without one it stays open.

#include <cstdio>

#include <QApplication>
#include <QScreen>
#include <QWindow>

#include "foundation/controls/HelpWin.h"
#include "foundation/controls/FormIonErrs.h"
#include "foundation/controls/KYRGauge.h"
#include "foundation/controls/KYRStatusBar.h"
#include "foundation/controls/KYRStatusLabel.h"
#include "foundation/controls/KyrBtn.h"
#include "foundation/controls/KyrCtrlBar.h"
#include "foundation/controls/KyrGroupBox.h"
#include "foundation/controls/KyrLabel.h"
#include "foundation/controls/NumEdit.h"
#include "foundation/controls/PowerLabel.h"
#include "foundation/controls/RZNEdit.h"
#include "platform/base/Clock.h"
#include "platform/vcl/Buttons.h"
#include "platform/vcl/ComCtrls.h"
#include "platform/vcl/ExtCtrls.h"
#include "platform/vcl/Forms.h"
#include "platform/vcl/Grids.h"
#include "platform/vcl/StdCtrls.h"
#include "tools/harness/ToolPrograms.h"

namespace controls_gallery
{
namespace {

// Makes a control that its parent owns and deletes, so callers keep the pointer only to set it up.
// Names may repeat among siblings: the four power labels share one, and a search by that name
// finds them all.
template <class T>
T* place(QWidget* parent, const char* name, int x, int y, int w, int h)
{
    auto* c = new T(parent);
    c->setObjectName(QString::fromLatin1(name));
    c->setGeometry(x, y, w, h);
    return c;
}

// Sets only the position, leaving the label's size to the label itself.
TLabel* caption(QWidget* parent, const QString& text, int x, int y)
{
    auto* l = new TLabel(text, parent);
    l->move(x, y);
    return l;
}

// Builds all its controls in the constructor with fixed sample values and connects no signals, so
// nothing here needs the instrument.
class GalleryForm : public TForm {
public:
    GalleryForm()
    {
        setObjectName(QStringLiteral("GalleryForm"));
        setWindowTitle(QStringLiteral("KYR Controller - controls"));
        // Everything below is placed in fixed pixels for this size. The three upper boxes are 380
        // wide at x 10, 400 and 790, which leaves 10 between them and at the right edge, and the
        // status bar at y 510 with height 26 ends exactly at 536. A new size means moving these
        // too.
        resize(1180, 536);

        // Vacuum readings and lamps.
        auto* vac = place<TKyrGroupBox>(this, "GroupBoxVacuum", 10, 8, 380, 230);
        vac->setCaption(QStringLiteral("Vacuum"));
        // The readings span several powers of ten, and the last is zero to show what the label
        // does without a pressure.
        const std::pair<const char*, double> readings[] = {{"Main chamber", 5.1e-5}, {"Sub chamber", 2.3e-3},
                                                           {"Ion gun", 8.7e-7}, {"Gauge off", 0.0}};
        int y = 30;
        for (const auto& [name, value] : readings) {
            // The caption sits 4 pixels lower than the reading beside it. Rows are 34 apart, at y
            // 30, 64, 98 and 132.
            caption(vac, QString::fromLatin1(name), 12, y + 4);
            auto* p = place<TPowerLabel>(vac, "PowerLabel", 120, y, 10, 10);
            p->setColor(clWhite);
            p->setVacData(value);
            y += 34;
        }
        // Each lamp shows a different state, so all six can be compared side by side.
        const std::pair<const char*, TKYRStatus> lamps[] = {
            {"Gun valve", TKYRStatus::ssOn}, {"TMP", TKYRStatus::ssGood}, {"Chamber", TKYRStatus::ssEvac},
            {"Interlock", TKYRStatus::ssError}, {"Sub", TKYRStatus::ssVent}, {"Leak", TKYRStatus::ssOff}};
        for (int i = 0; i < 6; ++i) {
            // Lamps are 28 high and 33 apart. The last starts at 191 and ends at 219, inside the
            // box height of 230.
            auto* lamp = place<TKYRStatusLabel>(vac, "StatusLabel", 262, 26 + i * 33, 104, 28);
            lamp->setState(lamps[i].second);
        }

        // Operator buttons.
        auto* ops = place<TKyrGroupBox>(this, "GroupBoxBeam", 400, 8, 380, 230);
        ops->setCaption(QStringLiteral("Beam"));
        const char* names[] = {"KyrBtnBeamOn", "KyrBtnBeamOff", "KyrBtnScan", "KyrBtnStop", "KyrBtnEvac", "KyrBtnVent"};
        const char* captions[] = {"BEAM ON", "BEAM OFF", "SCAN", "STOP", "EVAC", "VENT"};
        for (int i = 0; i < 6; ++i) {
            // Three buttons to a row: index 4 falls in column 1 of row 1, at x 134 and y 92. The
            // 10 by 10 is only a starting size, as the width and height are chosen by the two
            // calls that follow.
            auto* b = place<TKyrBtn>(ops, names[i], 12 + (i % 3) * 122, 28 + (i / 3) * 64, 10, 10);
            b->setButtonWidth(TKYRButtonWidth::W120);
            b->setButtonHeight(TKYRButtonHeight::H60);
            // font() gives a copy, so a change takes effect only once it is handed back with
            // setFont. The title and the status panel below do the same.
            QFont f = b->font();
            f.setPointSize(12);
            f.setBold(true);
            b->setFont(f);
            b->setCaption(QString::fromLatin1(captions[i]));
            // The buttons are grouped in pairs: on and off in 1, scan and stop in 2, evacuate and
            // vent in 3. A new button in the list changes which pair an index falls in.
            b->setGroupIndex(i < 2 ? 1 : (i < 4 ? 2 : 3));
        }
        // Found by the object names given in the list above. findChild returns null for a name
        // that does not exist and the result is used at once, so both places must be changed
        // together. Beam on, evacuate and vent show the pressed and disabled looks.
        ops->findChild<TKyrBtn*>("KyrBtnBeamOn")->setDown(true);
        ops->findChild<TKyrBtn*>("KyrBtnEvac")->setDown(true);
        ops->findChild<TKyrBtn*>("KyrBtnVent")->setEnabled(false);
        const char* speedCaptions[] = {"x1", "x2", "x4", "x8"};
        for (int i = 0; i < 4; ++i) {
            auto* s = place<TSpeedButton>(ops, "SpeedButtonMag", 12 + i * 44, 170, 40, 40);
            s->setCaption(QString::fromLatin1(speedCaptions[i]));
            // In the VCL a speed button stays down only with a group index other than 0, and
            // buttons that share one release each other. The index is therefore set before one of
            // them is pressed.
            s->setGroupIndex(5);
        }
        // All four share one name, and the list follows the order in which they were made, so
        // entry 1 is x2.
        ops->findChildren<TSpeedButton*>("SpeedButtonMag").at(1)->setDown(true);
        auto* shape1 = place<TShape>(ops, "ShapeReady", 200, 174, 32, 32);
        shape1->setShape(TShapeType::stCircle);
        shape1->setBrushColor(clLime);
        auto* shape2 = place<TShape>(ops, "ShapeAlarm", 240, 174, 32, 32);
        shape2->setShape(TShapeType::stCircle);
        shape2->setBrushColor(clRed);
        auto* shape3 = place<TShape>(ops, "ShapeMode", 280, 178, 80, 24);
        shape3->setShape(TShapeType::stRoundRect);
        shape3->setBrushColor(clYellow);

        // Gauges.
        auto* gauges = place<TKyrGroupBox>(this, "GroupBoxProgress", 790, 8, 380, 230);
        gauges->setCaption(QStringLiteral("Progress"));
        // This gauge keeps the kind it is made with, while each of the four after it sets another
        // one. Every gauge has its own progress value, so the drawings can be told apart.
        auto* h = place<TKYRGauge>(gauges, "GaugeBar", 12, 28, 240, 26);
        h->setForeColor(clNavy);
        h->setProgress(62);
        auto* t = place<TKYRGauge>(gauges, "GaugeText", 12, 62, 240, 26);
        t->setKind(TKYRGaugeKind::gkText);
        t->setProgress(35);
        auto* v = place<TKYRGauge>(gauges, "GaugeVertical", 264, 28, 30, 190);
        v->setKind(TKYRGaugeKind::gkVerticalBar);
        v->setForeColor(clGreen);
        v->setProgress(70);
        auto* pie = place<TKYRGauge>(gauges, "GaugePie", 12, 100, 110, 110);
        pie->setKind(TKYRGaugeKind::gkPie);
        pie->setForeColor(clBlue);
        pie->setProgress(40);
        auto* needle = place<TKYRGauge>(gauges, "GaugeNeedle", 132, 120, 120, 70);
        needle->setKind(TKYRGaugeKind::gkNeedle);
        needle->setForeColor(clRed);
        needle->setProgress(75);
        auto* tb = place<TTrackBar>(gauges, "TrackBarRate", 300, 28, 60, 190);
        tb->setOrientation(Qt::Vertical);
        tb->setPosition(4);

        // Set-points.
        auto* sets = place<TKyrGroupBox>(this, "GroupBoxSetPoint", 10, 246, 560, 250);
        sets->setCaption(QStringLiteral("Detector"));
        // Made without the helper because only its position is given; the helper would force a
        // size on it.
        auto* bar = new TKyrCtrlBar(sets);
        bar->setObjectName(QStringLiteral("KyrCtrlBarMCP"));
        bar->move(8, 24);
        bar->setCtrlName(QStringLiteral("MCP Voltage"));
        bar->setUintName(QStringLiteral("V"));
        bar->setBar1Name(QStringLiteral("Coarse"));
        bar->setBar2Name(QStringLiteral("Fine"));
        // The maximum comes before the value, so that 1250 is already within range when it is set.
        // The up-down control below follows the same order.
        bar->setDMax(2000);
        bar->setValue(1250);
        caption(sets, QStringLiteral("Probe current"), 12, 138);
        auto* real = place<TRealEdit>(sets, "RealEditCurrent", 120, 134, 100, 24);
        real->setAlignment(TAlignment::taRightJustify);
        real->setValue(1.5e-10);
        caption(sets, QStringLiteral("Repeat"), 12, 172);
        auto* integer = place<TIntegerEdit>(sets, "IntegerEditRepeat", 120, 168, 70, 24);
        integer->setAlignment(TAlignment::taRightJustify);
        integer->setValue(12);
        // Stands right beside the edit field, which ends at x 190. Both get the value 12
        // separately, so a changed sample value must be changed in both.
        auto* updown = place<TUpDown>(sets, "UpDownRepeat", 191, 168, 17, 24);
        updown->setMax(99);
        updown->setPosition(12);
        caption(sets, QStringLiteral("Tilt (deg)"), 12, 206);
        auto* num = place<TNumEdit>(sets, "NumEditTilt", 120, 202, 100, 24);
        // The format is set before the value. In printf terms %6.2f shows 52.0 as 52.00, padded to
        // six characters.
        num->setNumFormat(QStringLiteral("%6.2f"));
        num->setDoubleValue(52.0);
        auto* radio = place<TRadioGroup>(sets, "RadioGroupDetector", 300, 130, 120, 110);
        radio->setCaption(QStringLiteral("Detector"));
        // The items come first, since an index can only point to an entry that exists. The combo
        // box below does the same, and its index 1 selects 50 um.
        radio->setItems({QStringLiteral("SE"), QStringLiteral("SIM"), QStringLiteral("BSE")});
        radio->setItemIndex(0);
        auto* check1 = place<TCheckBox>(sets, "CheckBoxGas", 432, 140, 120, 22);
        check1->setCaption(QStringLiteral("Gas inject"));
        check1->setChecked(true);
        auto* check2 = place<TCheckBox>(sets, "CheckBoxDrift", 432, 166, 120, 22);
        check2->setCaption(QStringLiteral("Drift corr."));
        auto* combo = place<TComboBox>(sets, "ComboBoxAperture", 432, 198, 110, 26);
        combo->setStyle(TComboBoxStyle::csDropDownList);
        combo->setItems({QStringLiteral("30 um"), QStringLiteral("50 um"), QStringLiteral("100 um")});
        combo->setItemIndex(1);

        // Positions table and help.
        auto* grid = place<TStringGrid>(this, "StringGridPositions", 580, 252, 300, 150);
        grid->setColCount(4);
        grid->setRowCount(5);
        // Four columns of 72 and five rows of 28 take 288 by 140, which fits the 300 by 150 of the
        // grid with a little left for lines and frame.
        grid->setDefaultColWidth(72);
        grid->setDefaultRowHeight(28);
        const QStringList head{"No.", "X (um)", "Y (um)", "Z (mm)"};
        for (int c = 0; c < 4; ++c)
            grid->setCells(c, 0, head[c]);
        const double pts[4][3] = {{1200.5, -340.2, 5.1}, {980.0, 15.75, 5.1}, {-45.3, 822.0, 5.2}, {0, 0, 5.0}};
        // Starts at 1 to spare the heading row, and column 0 takes the row number. The values are
        // therefore read one lower in both directions: cell column 1, row 1 shows pts[0][0] as
        // 1200.50.
        for (int r = 1; r < 5; ++r) {
            grid->setCells(0, r, QString::number(r));
            for (int c = 1; c < 4; ++c)
                grid->setCells(c, r, QString::number(pts[r - 1][c - 1], 'f', 2));
        }
        auto* title = place<TKyrLabel>(this, "KyrLabelHelp", 890, 252, 10, 10);
        QFont big = title->font();
        big.setPointSize(14);
        big.setBold(true);
        title->setFont(big);
        title->setFontColor(clNavy);
        title->setCaption(QStringLiteral("Ion source error 23"));
        auto* help = place<THelpWin>(this, "HelpWinIonErr", 890, 282, 280, 120);
        // The whole help text is loaded first and the entry is chosen afterwards. The id 23
        // repeats the number in the title above, so the two must be changed together.
        help->setLines(TFormIonErr::IonErrorHelpText());
        help->setEditDisable(true);
        help->SetHelpID(QStringLiteral("23"));

        auto* panel = place<TPanel>(this, "PanelStatus", 580, 412, 590, 84);
        panel->setBevelOuter(TPanelBevel::bvLowered);
        panel->setColor(clBlack);
        panel->setFontColor(clLime);
        QFont pf = panel->font();
        pf.setPointSize(16);
        pf.setBold(true);
        panel->setFont(pf);
        panel->setCaption(QStringLiteral("READY  -  FIB 30 kV  /  SEM 5 kV"));

        auto* status = place<TKYRStatusBar>(this, "KYRStatusBar1", 0, 510, 1180, 26);
        // The first panel has no text and is marked owner-draw, while the other two show plain
        // text.
        status->setPanels({{QString(), 150, TStatusPanelStyle::psOwnerDraw},
                           {QStringLiteral("Stage: X 1200.50  Y -340.20"), 300, TStatusPanelStyle::psText},
                           {QStringLiteral("User: Operator"), 200, TStatusPanelStyle::psText}});
        status->setProgress(60);
    }
};

}  // namespace

// Shows the gallery, and with a file name saves one picture and ends. Returns 0 after saving, 1
// when the file cannot be written, and otherwise the result of the event loop.
int Main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("KYR Controller"));
    // Declared after app, so the form and its controls are destroyed while the application object
    // still exists, as Qt requires of widgets.
    GalleryForm form;
    form.DoCreate();
    form.show();
    if (argc < 2)
        return app.exec();

    // Let the window server map and paint the window before the picture is taken.
    for (int i = 0; i < 20; ++i)
        WaitWithMessages(50);
    QPixmap shot;
    // A screen grab shows the window as the window server drew it, but needs a screen and an
    // exposed window. Otherwise shot stays null and the next test takes over.
    if (QScreen* screen = form.screen(); screen && form.windowHandle() && form.windowHandle()->isExposed())
        shot = screen->grabWindow(form.winId());
    // Some platforms refuse screen grabs or return another area. The size is compared in device
    // pixels: at a ratio of 2 the picture must be 2360 by 1072. On a mismatch the form paints
    // itself into a pixmap, which needs no access to the screen.
    if (shot.isNull() || shot.size() != form.size() * form.devicePixelRatio())
        shot = form.grab();
    // Arguments arrive in the local 8-bit encoding, so the name is converted from that to keep
    // letters outside ASCII intact.
    const QString path = QString::fromLocal8Bit(argv[1]);
    // The picture format follows from the file name's suffix, so an unknown suffix fails here just
    // as an unwritable path does.
    if (!shot.save(path)) {
        std::fprintf(stderr, "controls_gallery: cannot write %s\n", argv[1]);
        return 1;
    }
    // The size printed is that of the picture in device pixels, which is larger than the form on a
    // scaled screen.
    std::printf("controls_gallery: saved %s (%dx%d)\n", argv[1], shot.width(), shot.height());
    return 0;
}

KYR_TOOL_PROGRAM(Main);
} // namespace controls_gallery
