#pragma once
// The layout check's findings that only the other machine types and option
// sets show, in windows whose places are not mended yet, by "where kind".
// Each group says why it is still here.

inline constexpr const char* kLayoutVariantBacklog[] = {
    // The maintenance window's pages of the monitoring SEM, the A-type column
    // and the KYR-DE: controls past the page's bottom, to be mended with the
    // other maintenance pages in one place (the pages' height).
    "MainteForm/PnlMainteBase/PageMainte/TabSheet_SEMOptics/PageControl_SEMOptics/TabSheet_SEMDaily/Panel_DialTuneSEM outside",
    "MainteForm/PnlMainteBase/PageMainte/TabSheet_SEMOptics/PageControl_SEMOptics/TabSheet_SEMDaily/Label_SEMProbeAdjust & Label_SEMMagAdjust overlap",
    "MainteForm/PnlMainteBase/PageMainte/TabSheet_SEMOptics/PageControl_SEMOptics/TabSheet_SEMDaily/Label_ASEMGunApAtAdjust & KyrBtnSem4A overlap",
    "MainteForm/PnlMainteBase/PageMainte/TabSheet_SEMOptics/PageControl_SEMOptics/TabSheet_SEMDaily/Label_ASEMGunApAtAdjust & KyrBtnSem5A overlap",
    "MainteForm/PnlMainteBase/PageMainte/TabCassette/V8Open outside",
    "MainteForm/PnlMainteBase/PageMainte/TabCassette/V8Close outside",
    "MainteForm/PnlMainteBase/PageMainte/TabCassette/LblV82 outside",
    "MainteForm/PnlMainteBase/PageMainte/TabCassette/GroupBox_IRLightPower & KyrGroupBoxRobotController overlap",
    "MainteForm/PnlMainteBase/PageMainte/TabCassette/PanelRQ5/KyrGroupBoxMainChamber outside",
    "MainteForm/PnlMainteBase/PageMainte/TabCassette/PanelRQ5/KyrGroupBoxColumnFIB outside",
    "MainteForm/PnlMainteBase/PageMainte/TabCassette/PanelRQ5/KyrGroupBoxColumnEB outside",
    "MainteForm/PnlMainteBase/PageMainte/TabOptics/PageOptics/TabOpticsEShower/DBChartEmiData outside",

    // The multi-gas page (option "MGS"): its panel keeps the page's size at
    // creation (640 x 480) while its controls flow past it; to be mended
    // with the maintenance pages' flow.
    "MainteForm/PnlMainteBase/PageMainte/TabSheet_MGS/Panel_MGSSystem/Bevel_MGSDegas0 outside",
    "MainteForm/PnlMainteBase/PageMainte/TabSheet_MGS/Panel_MGSSystem/Bevel_MGSDegas1 outside",
    "MainteForm/PnlMainteBase/PageMainte/TabSheet_MGS/Panel_MGSSystem/CkBox_FlowEdit outside",
    "MainteForm/PnlMainteBase/PageMainte/TabSheet_MGS/Panel_MGSSystem/Edit_NewDegasFlowRate outside",
    "MainteForm/PnlMainteBase/PageMainte/TabSheet_MGS/Panel_MGSSystem/GrBox_MGSEvacValve outside",
    "MainteForm/PnlMainteBase/PageMainte/TabSheet_MGS/Panel_MGSSystem/GrBox_MGSNozzle outside",
    "MainteForm/PnlMainteBase/PageMainte/TabSheet_MGS/Panel_MGSSystem/GrBox_MGSValve outside",
    "MainteForm/PnlMainteBase/PageMainte/TabSheet_MGS/Panel_MGSSystem/KyrBtn_DegasTimeSave outside",
    "MainteForm/PnlMainteBase/PageMainte/TabSheet_MGS/Panel_MGSSystem/KyrBtn_MGSA_LineOn outside",
    "MainteForm/PnlMainteBase/PageMainte/TabSheet_MGS/Panel_MGSSystem/KyrBtn_MGSB_LineOn outside",
    "MainteForm/PnlMainteBase/PageMainte/TabSheet_MGS/Panel_MGSSystem/KyrBtn_MGSC_LineOn outside",
    "MainteForm/PnlMainteBase/PageMainte/TabSheet_MGS/Panel_MGSSystem/KyrBtn_MGSCloseLineA outside",
    "MainteForm/PnlMainteBase/PageMainte/TabSheet_MGS/Panel_MGSSystem/KyrBtn_MGSCloseLineB outside",
    "MainteForm/PnlMainteBase/PageMainte/TabSheet_MGS/Panel_MGSSystem/KyrBtn_MGSCloseLineC outside",
    "MainteForm/PnlMainteBase/PageMainte/TabSheet_MGS/Panel_MGSSystem/KyrBtn_MGSCloseLineD outside",
    "MainteForm/PnlMainteBase/PageMainte/TabSheet_MGS/Panel_MGSSystem/KyrBtn_MGSCloseLineE outside",
    "MainteForm/PnlMainteBase/PageMainte/TabSheet_MGS/Panel_MGSSystem/KyrBtn_MGSD_LineOn outside",
    "MainteForm/PnlMainteBase/PageMainte/TabSheet_MGS/Panel_MGSSystem/KyrBtn_MGSE_LineOn outside",
    "MainteForm/PnlMainteBase/PageMainte/TabSheet_MGS/Panel_MGSSystem/KyrBtn_MGSEvac outside",
    "MainteForm/PnlMainteBase/PageMainte/TabSheet_MGS/Panel_MGSSystem/KyrBtn_MGSOpenLineA outside",
    "MainteForm/PnlMainteBase/PageMainte/TabSheet_MGS/Panel_MGSSystem/KyrBtn_MGSOpenLineB outside",
    "MainteForm/PnlMainteBase/PageMainte/TabSheet_MGS/Panel_MGSSystem/KyrBtn_MGSOpenLineC outside",
    "MainteForm/PnlMainteBase/PageMainte/TabSheet_MGS/Panel_MGSSystem/KyrBtn_MGSOpenLineD outside",
    "MainteForm/PnlMainteBase/PageMainte/TabSheet_MGS/Panel_MGSSystem/KyrBtn_MGSOpenLineE outside",
    "MainteForm/PnlMainteBase/PageMainte/TabSheet_MGS/Panel_MGSSystem/KyrLabel_DegasTime outside",
    "MainteForm/PnlMainteBase/PageMainte/TabSheet_MGS/Panel_MGSSystem/KyrLabel_EvacTime outside",
    "MainteForm/PnlMainteBase/PageMainte/TabSheet_MGS/Panel_MGSSystem/KyrLabel_MGSDegas0 outside",
    "MainteForm/PnlMainteBase/PageMainte/TabSheet_MGS/Panel_MGSSystem/KyrLabel_MGSDegas1 outside",
    "MainteForm/PnlMainteBase/PageMainte/TabSheet_MGS/Panel_MGSSystem/KyrLabel_NewDegasEvacTime outside",
    "MainteForm/PnlMainteBase/PageMainte/TabSheet_MGS/Panel_MGSSystem/KyrLabel_NewDegasFlow1 outside",
    "MainteForm/PnlMainteBase/PageMainte/TabSheet_MGS/Panel_MGSSystem/KyrLabel_NewDegasFlow2 outside",
    "MainteForm/PnlMainteBase/PageMainte/TabSheet_MGS/Panel_MGSSystem/KyrLabel_NewDegasFlowRate outside",
    "MainteForm/PnlMainteBase/PageMainte/TabSheet_MGS/Panel_MGSSystem/Panel_MGSBase outside",
    "MainteForm/PnlMainteBase/PageMainte/TabSheet_MGS/Panel_MGSSystem/SpinEdit_DegasTime outside",
    "MainteForm/PnlMainteBase/PageMainte/TabSheet_MGS/Panel_MGSSystem/SpinEdit_EvacTime outside",
    "MainteForm/PnlMainteBase/PageMainte/TabSheet_MGS/Panel_MGSSystem/SpinEdit_NewDegasEvacTime outside",
    "MainteForm/PnlMainteBase/PageMainte/TabSheet_MGS/Panel_MGSSystem/SpinEdit_NewDegasFlow1 outside",
    "MainteForm/PnlMainteBase/PageMainte/TabSheet_MGS/Panel_MGSSystem/SpinEdit_NewDegasFlow2 outside",
    "MainteForm/PnlMainteBase/PageMainte/TabSheet_MGS/Panel_MGSSystem/UpDown_NewDegasFlowRate outside",

    // The KYR-DE's equipment-state view on the start-up screen: the sample
    // route map's captions are placed for its pictures' sizes, which our
    // drawings of the parts do not have yet.
    "StartupForm/StartBaseRight/StartLower/PanelRQ5/PanelSampleMapBase/TLabel outside",
    "StartupForm/StartBaseRight/StartLower/PanelRQ5/PanelSampleMapBase/TLabel & ShapeOpenCassette overlap",
    "StartupForm/StartBaseRight/StartLower/PanelRQ5/PanelSampleMapBase/TLabel & ShapeIOChamber overlap",
    "StartupForm/StartBaseRight/StartLower/PanelRQ5/PanelSampleMapBase/TLabel & ShapeHolderPort overlap",
    "StartupForm/StartBaseRight/StartLower/PanelRQ5/PanelSampleMapBase/TLabel & ShapeFoupCassette overlap",
    "StartupForm/StartBaseRight/StartLower/PanelRQ5/PanelSampleMapBase/TLabel & ShapeAligner overlap",
    "StartupForm/StartBaseRight/StartLower/PanelRQ5/PanelSampleMapBase/TLabel & ShapeAirRobo overlap",
    "StartupForm/StartBaseRight/StartLower/PanelRQ5/PanelSampleMapBase/ShapeRouteVacRobo & ShapeVacRobo overlap",
    "StartupForm/StartBaseRight/StartLower/PanelRQ5/PanelSampleMapBase/ShapeRouteCassette & ShapeAirRobo overlap",
    "StartupForm/StartBaseRight/StartLower/PanelRQ5/PanelSampleMapBase/ShapeRouteAligner & TLabel overlap",
    "StartupForm/StartBaseRight/StartLower/PanelRQ5/PanelSampleMapBase/ShapeRouteAligner & ShapeAirRobo overlap",
    "StartupForm/StartBaseRight/StartLower/PanelRQ5/GroupBoxVacuumPressure/TLabel & PowerLabelMainChamber overlap",

    // Shown by an option after the start-up fitted the texts: "Measurement"
    // is two pixels wider than its 60-pixel button in the strip's 7-point
    // face, the recipe grids' first title four pixels wider than its column,
    // the SEM factor table's long key names three pixels wider than theirs.
    "Form_KyrMain/Panel_AppSelect/SPB_Measure text",
    "FormRecipeOperation/PageControlRecipeOperation/TabSheetLoadRecipeBase/PageControlLoadRecipe/TabSheetLoadRecipeGroup/DBGridRecipeGroup text",
    "FormRecipeOperation/PageControlRecipeOperation/TabSheetLoadRecipeBase/PageControlLoadRecipe/TabSheetLoadRecipe/DBGridRecipeFilter text",
    "FormSEMOpTable/PageControl_SEMTable/TabSheet_FactorTable/StringGrid_FactorTable text",
};
