#pragma once
// The scan control's values held in OpenCV types: the running scan, the spot,
// the automatic contrast and brightness, the images behind the shown one and
// the search models. Only the control's own sources include this header; the
// control's header names these types without their definitions, so that the
// many windows holding a control do not read the OpenCV headers.

#include <cstdint>
#include <deque>
#include <future>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <QRect>
#include <opencv2/core.hpp>

#include "platform/axscan/AxScanForm.h"
#include "platform/instrument/specimen/SpecimenRenderer.h"

// A value the control hands its board, checked against its field: one
// outside is refused, never wrapped or clipped into the field.
inline void CheckScanField(const char* field, int64_t value, int64_t lower, int64_t upper)
{
    if (value >= lower && value <= upper)
        return;
    throw EAxScanError(QStringLiteral("Scan %1 %2 is outside its range %3 to %4; the scan is refused.")
                           .arg(QLatin1String(field))
                           .arg(value)
                           .arg(lower)
                           .arg(upper));
}

struct TAxScanForm::Run {
    AxScanType type = AxScanType::None;
    int board = 0;
    cv::Rect area; // the scanned part of the image
    cv::Size full; // the whole image
    double dwellUs = 1.0;
    double periodMs = 20.0;
    int64_t startTick = 0;
    int64_t total = 0; // frames to deliver, 0: until stopped
    int addFrames = 1;
    bool movingAverage = false;
    bool integration = false;
    uint64_t serial = 0;
    int64_t submitted = 0;
    std::deque<std::pair<int64_t, std::future<cv::Mat>>> pending;
    std::vector<int64_t> submitTicks; // of the pending frames
    int64_t averaged = 0; // frames in the average
    cv::Mat mask; // CV_8U over the area: the pixels scanned (empty: all)
    double exposeMs = 0.0; // spot exposure
    specimen::SpecimenView spotView;
    cv::Point2d spotPixel;
    // An area scan shows part of the field: the share of the field's
    // width it covers and its centre's offset from the field's centre,
    // in pixels of the field as it was shown.
    double fieldShare = 1.0;
    cv::Point2d centreOffsetPx;
    cv::Size fieldPx;
    // A processing scan exposes the specimen: passes handed over so far and when.
    bool exposes = false;
    int64_t exposedPasses = 0;
    int64_t exposedTick = 0;
    int64_t pictureTick = 0; // when its picture was last drawn
};

struct TAxScanForm::Spot {
    specimen::SpecimenView view;
    int board = 0;
    cv::Size size;
    cv::Point2d pixel;
    int64_t startTick = 0;
};

struct TAxScanForm::Acb {
    cv::Rect rect;
    double contrast = 50.0;
    double brightness = 0.0;
    int64_t changedAt = 0;
};

struct TAxScanForm::Filter {
    QRect rect;
    cv::Mat kernel;
};

struct TAxScanForm::State {
    std::optional<Run> run_;
    cv::Mat acc_; // CV_32F average of the scanned area, grey 0..255
    // The average is lastFrame_ alone, not yet made floats in acc_ (they
    // are made when a later frame is averaged with it).
    bool accIsLastFrame_ = false;
    cv::Mat lastFrame_; // CV_8U newest frame of the scanned area
    cv::Mat raw_; // CV_16U whole image, grey × 128.5
    std::optional<Spot> spot_;
    std::optional<Acb> acb_;
    std::optional<Filter> filter_;
    std::map<int, cv::Mat> models_;
    std::map<int, cv::Mat> modelMasks_; // CV_8U, non-zero where the model counts (absent: everywhere)
    // The field an area scan's image was taken from (empty: no area image shown).
    cv::Size areaField_;
};
