#pragma once
// The wafer's defect map: the wafer outline and its defects as dots, the
// selected defect marked. The linkage window and the main window's map page
// each show one, over the same defect table.

#include <functional>
#include <vector>

#include <QWidget>

#include "platform/vcl/Buttons.h"

class Table;

class TDefectMap : public QWidget
{
    Q_OBJECT
public:
    explicit TDefectMap(QWidget* parent = nullptr);

    struct Defect {
        int id = 0;
        double x = 0.0; // wafer position, mm
        double y = 0.0;
    };
    std::vector<Defect> Defects;

    // Takes the defects ("ID", "PosiX", "PosiY") of the table in its order;
    // the table's cursor goes back where it was.
    void LoadDefects(Table& table);

    // The ID of the selected defect; -1 when none.
    int SelectedDefectId = -1;
    // Stores the ID; an ID of 0 or more fires OnSelect.
    void SelectDefect(int id);
    std::function<void()> OnSelect;
    // The index of the defect with the ID, -1 when none has it.
    [[nodiscard]] int IndexOfDefect(int id) const;
    bool GetDefectPosition(int index, double& x, double& y) const;

    // The wafer position under a pixel of the map.
    void PixelToWafer(int px, int py, double& wx, double& wy) const;
    [[nodiscard]] QPointF WaferToPixel(double wx, double wy) const;
    // The ID of the defect drawn within 5 pixels of the pixel; -1 when none.
    [[nodiscard]] int DefectAtPixel(int px, int py) const;
    // The wafer origin's offset from the stage controller's centre, mm.
    double OrgOffsetX = 0.0;
    double OrgOffsetY = 0.0;

    // The defect information and the pop-up information markers.
    void ShowInformationMarkers();
    bool DefectInfoMarker = false;
    bool PopupInfoMarker = false;

    // Zooms about the centre: the shown width shrinks (grows) by the amount
    // in µm, kept between 1 mm and the whole wafer.
    void ZoomIn(int amount);
    void ZoomOut(int amount);
    double WaferDiameter = 200.0; // mm
    double ViewWidth = 200.0; // mm across the map

    TMouseEvent OnMouseDown;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};
