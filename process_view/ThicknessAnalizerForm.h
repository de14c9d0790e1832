#pragma once
// The thickness monitor. So far it holds what the processing areas ask of
// it: clearing its monitoring data when every area is cleared, which resets
// the end flag and the slice-count forecast that stop processing.

#include "platform/vcl/Forms.h"

class TFormThicknessAnalizer : public TForm
{
    Q_OBJECT
public:
    explicit TFormThicknessAnalizer(QWidget* parent = nullptr);

    // Empties the monitoring data and resets the end flag and the forecast.
    void ClearMonitoringData();

    // Set when the forecast says processing is to end.
    bool ProcessEnd = false;
    // Slices still to go by the thickness forecast.
    double ForecastSliceCount = 1000.0;
};

extern TFormThicknessAnalizer* FormThicknessAnalizer;
