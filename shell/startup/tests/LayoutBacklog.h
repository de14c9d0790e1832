#pragma once
// The layout check's findings in windows whose places are not mended yet, by
// "where kind": controls placed past their parent's edge or over a sibling,
// and a few captions that stay cut at the smallest size allowed. The test
// notes an entry that is no longer found, so that it leaves this list.

inline constexpr const char* kLayoutBacklog[] = {
    "DebugDialog/TLabel outside",
    "FormDriftCorrect/PageControl_DriftCorrect/TabSheet_ParameterLine/Panel_DriftParameterLine/RdGroup_TiltStep/RdGroup_TiltStep_Item0 text",
    "FormPopView/PanelPopViewBase/ScaleSheet & EucentricLine overlap",
    "FormSampleLoader/PanelPicture/PanelOpenCassette & SelectedOpenCassette overlap",
    "Form_KyrMainSub/Panel_MultiOp/PageCtrl_MultiOp/Sheet_SharingScan/GroupBoxDetectorSelect/Label_DecUpper & TrackBar_UpperLowerRatio overlap",
};
