#pragma once
// The layout check's findings in windows whose places are not mended yet, by
// "where kind": controls placed past their parent's edge or over a sibling,
// and a few captions that stay cut at the smallest size allowed. The test
// notes an entry that is no longer found, so that it leaves this list.

inline constexpr const char* kLayoutBacklog[] = {
    "DebugDialog/TLabel outside",
    "FormActiveDieMap/ImageSubDie outside",
    "FormActiveDieMap/LabelSubXY outside",
    "FormDriftCorrect/PageControl_DriftCorrect/TabSheet_ParameterLine/Panel_DriftParameterLine/RdGroup_TiltStep/RdGroup_TiltStep_Item0 text",
    "FormEditAcbArea/ImageProcessArea & AcbFrame overlap",
    "FormImgTemplate/PanelTempImg/ImageTemplate & CoarseFrame overlap",
    "FormImgTemplate/PanelTempImg/ImageTemplate & FineFrame overlap",
    "FormMPS/TGroupBox outside",
    "FormPopView/PanelPopViewBase/ScaleSheet & EucentricLine overlap",
    "FormSampleLoader/PanelPicture/PanelOpenCassette & SelectedOpenCassette overlap",
    "FormStageControl/PanelMapArea/PaintBoxMapArea & Marker overlap",
    "FormStageControl/PanelMapArea/ShapeWafer & Marker overlap",
    "Form_KyrMainSub/Panel_MultiOp/PageCtrl_MultiOp/Sheet_SharingScan/GroupBoxDetectorSelect/Label_DecUpper & TrackBar_UpperLowerRatio overlap",
    "ViewForm/ViewBasePanel1/ViewBasePanel2P/ViewBasePanel outside",
    "ViewFormSub/ViewBasePanel1/ViewBasePanel2P/ViewBasePanel outside",
};
