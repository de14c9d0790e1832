/*
 * Holds the ordered table of the program's windows and hands it out together with the splash line
 * for each entry. A row ties a number and two texts to a maker function, and that function creates
 * the window when it is called, so building the table creates no window by itself. A caller gets
 * the table from KyrWindowList, walks it from front to back, and for a row can ask SplashTextOf
 * for the line to show and call the maker to build the form. The order of the rows is the order of
 * creation, so moving a row changes which windows already exist when a later one is built. The
 * table is constant and local to this source, which leaves the two functions at the end as the way
 * in from outside.
 */
#include "shell/startup/WindowList.h"


#include "autoproc/dialogs/AutoProcInfoForm.h"
#include "autoproc/dialogs/AutoShiftDieNumberForm.h"
#include "autoproc/dialogs/BranchOperationForm.h"
#include "autoproc/dialogs/MeasureRecipeFile.h"
#include "autoproc/dialogs/MultiSlotsManagerForm.h"
#include "autoproc/dialogs/RecipeOperationForm.h"
#include "autoproc/dialogs/SelectTemplateSourceForm.h"
#include "autoproc/planning/FormProcPlanning.h"
#include "autoproc/window/FormAutoProc.h"
#include "columns/ar/ArAdjForm.h"
#include "columns/ar/ArAngleForm.h"
#include "columns/fib/ApPositionCheckDlg.h"
#include "columns/fib/FibAdjForm.h"
#include "columns/fib/FocusStigmaChecker.h"
#include "columns/fib/OptAdjForm.h"
#include "columns/sem/JSemAdjForm.h"
#include "columns/sem/SEMOpTableForm.h"
#include "columns/sem/SemAdjForm.h"
#include "columns/shower/GraphRangeParaForm.h"
#include "columns/shower/UnitEShower.h"
#include "foundation/config/DebugDialog.h"
#include "foundation/config/FormErrMsg.h"
#include "foundation/config/FormSysDataCopy.h"
#include "foundation/controls/FormIonErrs.h"
#include "foundation/controls/InputDialogs.h"
#include "foundation/controls/MessageWindows.h"
#include "linkage/EditClassCode.h"
#include "linkage/FiltCtrlDlg.h"
#include "linkage/FormAddToMap.h"
#include "linkage/FormEditAlignPoints.h"
#include "linkage/FormImgTemplate.h"
#include "linkage/FormMatchExtOrigin.h"
#include "linkage/FormMoveByWaferCoordinates.h"
#include "linkage/KrfEditor.h"
#include "linkage/LDFConvertForm.h"
#include "linkage/window/LinkageForm.h"
#include "linkage/cad/ExtSession.h"
#include "linkage/cad/MagAdjustManager.h"
#include "linkage/cad/RegistKnightsWindowPosition.h"
#include "linkage/cad/SessionCtrl.h"
#include "linkage/waferinfo/FormActiveDieMap.h"
#include "linkage/waferinfo/FormLoadWaferInfoDlg.h"
#include "linkage/waferinfo/FormSetWaferInfo.h"
#include "linkage/waferinfo/FormWaferInfo.h"
#include "maintenance/mainte/MainteApp.h"
#include "maintenance/utility/SystemBkup.h"
#include "measure/MeasureCorrectDlg.h"
#include "measure/MeasGuide.h"
#include "measure/MeasureLineDlg.h"
#include "measure/MeasureMainForm.h"
#include "measure/MeasureRecipeDlg.h"
#include "screens/ioncondition/OverlayMessage.h"
#include "maintenance/service/ServiceMain.h"
#include "process_view/monitor/CutSeeUtilityForm.h"
#include "process_view/drift/DriftCorrectForm.h"
#include "process_view/endpoint/EditAcbAreaForm.h"
#include "process_view/endpoint/EndPointForm.h"
#include "process_view/FactoryForm.h"
#include "process_view/monitor/MSEMImageForm.h"
#include "process_view/monitor/MonitoringPropertyForm.h"
#include "processing/AdvancedProcPropertyDlg.h"
#include "processing/ProcDataDlg.h"
#include "processing/ProcDefaultDlg.h"
#include "processing/ProcTemplateForm.h"
#include "processing/SkeletonProcManagerForm.h"
#include "processing/TestArray.h"
#include "processing/ProgramDataDlg.h"
#include "processing/ProgramFileDlg.h"
#include "processing/ProgramPropertyDlg.h"
#include "process_view/endpoint/ThicknessAnalizerForm.h"
#include "process_view/endpoint/ThicknessRecipeForm.h"
#include "processing/FormBvect.h"
#include "screens/FormUnSharp.h"
#include "screens/KyrSubCtrl.h"
#include "screens/annotation/KYRPropertyDlg_Scratch.h"
#include "screens/camera/PopViewBrightCtrlForm.h"
#include "screens/camera/PopViewForm.h"
#include "screens/capture/FormSmothingPara.h"
#include "screens/dblcursor/DoubleCursorManager.h"
#include "screens/eds/EDSMessage.h"
#include "screens/gamma/GammaCorrectDlg.h"
#include "screens/manager/ScreenManager.h"
#include "screens/namedlg/NameCommentDlg.h"
#include "screens/scanmode/KYRPropertyDlg_ScanCond.h"
#include "screens/scanmode/ScanModeSetDlg.h"
#include "screens/store/FormDeleteDB.h"
#include "screens/store/FormImageFolderList.h"
#include "screens/store/FormImageIndexExtraView.h"
#include "screens/store/FormSaveImage.h"
#include "screens/store/ImageIndexForm.h"
#include "screens/subview/ImageMainFormSub.h"
#include "screens/view/DispInfoDlg.h"
#include "screens/view/ImageMainForm.h"
#include "shell/main/KyrMainForm.h"
#include "shell/strips/KyrMainFormSub.h"
#include "shell/toolwin/SelectHolderTypeII.h"
#include "shell/main/print/FormPrintTarget.h"
#include "shell/startup/StartupMainForm.h"
#include "shell/startup/FormExitMessage.h"
#include "shell/startup/FormHeatYesNo.h"
#include "shell/login/MemberMessage.h"
#include "shell/login/PasswordForm.h"
#include "shell/toolwin/FormPreScanProperty.h"
#include "shell/toolwin/ACBTaget.h"
#include "shell/toolwin/BeamShiftCtrl.h"
#include "shell/toolwin/BrightnessChart.h"
#include "shell/toolwin/MagSelectDlg.h"
#include "stage/HolderData.h"
#include "stage/MicroProbe.h"
#include "stage/StageLimit.h"
#include "stage/StageRMapDlg.h"
#include "stage/StageControl.h"
#include "stage/StageEuCalc.h"
#include "stage/StageRZMapDlg.h"
#include "stage/StageRotInputDlg.h"
#include "stage/StageSearch.h"
#include "stage/StageUpConfirm2.h"
#include "stage/StageZMapDlg.h"
#include "transfer/vacuum/FormVacuumAlert.h"
#include "transfer/vacuum/FormVacuumLog.h"
#include "transfer/gas/KYRGasDataDlg.h"
#include "transfer/robot/CassetteMainte.h"
#include "transfer/robot/RobotLoaderForm.h"
#include "transfer/robot/SamplePositionViewForm.h"
#include "transfer/wafer/RobotCommanderForm.h"
#include "transfer/wafer/RobotControllerForRorze.h"
#include "transfer/wafer/SampleLoaderForm.h"
#include "transfer/robot/TestStage.h"

namespace
{

// Creates a built window into its global variable.
template <auto& Global> TForm* Make(const KyrWindowRow&)
{
    // Global is a reference template parameter, so it names the variable itself and not a copy of
    // its value, and its type is deduced for each window. Make<MagSelectDlg> in row 3, for
    // example, is a separate function whose body is CreateForm(MagSelectDlg). The instances share
    // one signature, taking a row and returning TForm*, which lets windows of different classes
    // sit in the same column of the table. The row argument is unnamed because nothing in it is
    // needed here: the variable is fixed at compile time. A variable used this way must have
    // static storage duration, so a local or a class's ordinary member cannot be passed.
    return CreateForm(Global);
}

// The creation order of the program. Rows 11 (system configuration) and 24
// (maintenance, whose user table serves the login) come before row 15, the
// start-up screen, which reads them; rows 79 and 80 carry a leading blank.
const std::array<KyrWindowRow, kKyrWindowCount> kRows { {
    { 1, "TForm_KyrMain", "KYR Controller", Make<Form_KyrMain> },
    { 2, "TForm_KyrMainSub", "Main Form", Make<Form_KyrMainSub> },
    { 3, "TMagSelectDlg", "FOV Table", Make<MagSelectDlg> },
    { 4, "TFormDoubleCursorManager", "Double Cursor Manager", Make<FormDoubleCursorManager> },
    { 5, "TFormSelectHolderType", "Holder Type Data", Make<FormSelectHolderType> },
    { 6, "TFormBrightnessChart", "Brightness Chart Form", Make<FormBrightnessChart> },
    { 7, "TScreenManager", "Screen Manager", Make<ScreenManager> },
    { 8, "TFormZmap", "Zmap Dialog", Make<FormZmap> },
    { 9, "TFormRmap", "Rmap Dialog", Make<FormRmap> },
    { 10, "TFormRZmap", "RZmap Dialog", Make<FormRZmap> },
    { 11, "TDebugDialog", "System Data", Make<DebugDialog> },
    { 12, "TKYRPropertyDlg_DispInfo", "Display Infomation", Make<KYRPropertyDlg_DispInfo> },
    { 13, "TForm_EDSMessage", "EDS System", Make<Form_EDSMessage> },
    { 14, "TFormWaitMessage", "Message Dialog", Make<FormWaitMessage> },
    { 15, "TStartupForm", "Startup Control Data", Make<StartupForm> },
    { 16, "TFormSaveImage", "Image Manager", Make<FormSaveImage> },
    { 17, "TFormDriftCorrect", "Beam Manager", Make<FormDriftCorrect> },
    { 18, "TFormCassetteMainte", "Cassette Control Data", Make<FormCassetteMainte> },
    { 19, "TFormEuCalc", "Eucentric Data", Make<FormEuCalc> },
    { 20, "TFormEndPoint", "Brightness Control Data", Make<FormEndPoint> },
    { 21, "TFactoryForm", "Process View Controller", Make<FactoryForm> },
    { 22, "TIpAdrsSetupForm", "IP Address", Make<IpAdrsSetupForm> },
    { 23, "TStageLimit", "Stage Limit Manager", Make<StageLimit> },
    { 24, "TMainteForm", "Maintenance Data", Make<MainteForm> },
    { 25, "TForm_Service", "System Service", Make<Form_Service> },
    { 26, "TFormLDFConverter", "LDF Converter", Make<FormLDFConverter> },
    { 27, "TFormLinkageApp", "Linkage Controller", Make<FormLinkageApp> },
    { 28, "TFormEditAlignPoints", "Alignment Points Editor", Make<FormEditAlignPoints> },
    { 29, "TViewForm", "Large Viewer", Make<ViewForm> },
    { 30, "TFocusStigCheckDlg", "Focus Stigma Scan", Make<FocusStigCheckDlg> },
    { 31, "TKYRPropertyDlg_ScanCond", "Scan Condition", Make<KYRPropertyDlg_ScanCond> },
    { 32, "TKYRPropertyDlg_ProcessData", "Process Data", Make<KYRPropertyDlg_ProcessData> },
    { 33, "TKYRPropertyDlg_ProgramFile", "Program File", Make<KYRPropertyDlg_ProgramFile> },
    { 34, "TKYRPropertyDlg_ProgramData", "Program Data", Make<KYRPropertyDlg_ProgramData> },
    { 35, "TKYRPropertyDlg_ProgProperty", "Program Property", Make<KYRPropertyDlg_ProgProperty> },
    { 36, "TKYRPropertyDlg_DefaultData", "Process Property", Make<KYRPropertyDlg_DefaultData> },
    { 37, "TAdvancedProcPropertyDlg", "Advanced Process Property", Make<AdvancedProcPropertyDlg> },
    { 38, "TFormMessage", "Message Data", Make<FormMessage> },
    { 39, "TFormUserEntryDlg", "User Entry", Make<FormUserEntryDlg> },
    { 40, "TFormDispMessage", "Message 1", Make<FormDispMessage> },
    { 41, "TFormMakeMessage", "Message 2", Make<FormMakeMessage> },
    { 42, "TFormPassDlg", "Login Data", Make<FormPassDlg> },
    { 43, "TFormFiltCtrlDlg", "Filtering Controller", Make<FormFiltCtrlDlg> },
    { 44, "TKYRGasDataDlg", "Gas Controller", Make<KYRGasDataDlg> },
    { 45, "TFormOptAdj", "Optics Controller", Make<FormOptAdj> },
    { 46, "TFormSemAdj", "SEM-1 Optics Controller", Make<FormSemAdj> },
    { 47, "TFormJSemAdj", "SEM-2 Optics Controller", Make<FormJSemAdj> },
    { 48, "TFormSEMOpTable", "SEM Optics Table", Make<FormSEMOpTable> },
    { 49, "TFormMSEMImage", "SEM Monitor Display", Make<FormMSEMImage> },
    { 50, "TFormFibAdj", "FIB Optics Controller", Make<FormFibAdj> },
    { 51, "TApPositionCheckDlg", "Aperture Position Dialog", Make<ApPositionCheckDlg> },
    { 52, "TFormImageIndex", "Image Data", Make<FormImageIndex> },
    { 53, "TNameCommentDlg", "Input Dialog", Make<NameCommentDlg> },
    { 54, "TFormEShower", "EShower Controller", Make<FormEShower> },
    { 55, "TFormGraphRangePara", "Graph Data", Make<FormGraphRangePara> },
    { 56, "TForm_OverlayMessage", "Overlay Message", Make<Form_OverlayMessage> },
    { 57, "TFormDeleteDB", "DB Controller", Make<FormDeleteDB> },
    { 58, "TScanModeSetDlg", "Scan Mode Dialog", Make<ScanModeSetDlg> },
    { 59, "TFormStageControl", "Stage Controller", Make<FormStageControl> },
    { 60, "TForm_Search", "Stage Search Dialog", Make<Form_Search> },
    { 61, "TForm_StageUpConfirm2", "Stage Up Confirm Dialog", Make<Form_StageUpConfirm2> },
    { 62, "TFormAutoProc", "Auto Process Application", Make<FormAutoProc> },
    { 63, "TStageRotInputDlg", "Stage Rotation Dialog", Make<StageRotInputDlg> },
    { 64, "TFormTestStage", "Stage for Testing", Make<FormTestStage> },
    { 65, "TMagAdjustManager", "MAG Adjust Manager", Make<MagAdjustManager> },
    { 66, "TFormExtSession", "External Session Manager", Make<FormExtSession> },
    { 67, "TFormSessionCtrl", "External Session Controller", Make<FormSessionCtrl> },
    { 68, "TFormProcPlanning", "Process Planning Dialog", Make<FormProcPlanning> },
    { 69, "TFormProcTemplate", "Process Register", Make<FormProcTemplate> },
    { 70, "TFormAutoProcInfo", "Auto Process Infomation", Make<FormAutoProcInfo> },
    { 71, "TFormErrMsg", "Message Reminder", Make<FormErrMsg> },
    { 72, "TProbeCurrentInputDlg", "Probe Current Dialog", Make<ProbeCurrentInputDlg> },
    { 73, "TFormImgTemplate", "Image Template", Make<FormImgTemplate> },
    { 74, "TFormIonErr", "Ion Message", Make<FormIonErr> },
    { 75, "TGammaCorrectDlg", "Gumma Controller", Make<GammaCorrectDlg> },
    { 76, "TFormExitMessage", "Exit Message", Make<FormExitMessage> },
    { 77, "TFormSmothingPara", "Smoothing Parameter", Make<FormSmothingPara> },
    { 78, "TFormAddToMap", "Adding Defect Data Dialog", Make<FormAddToMap> },
    { 79, "TFormBeamShiftCtrl", " Fine Adjust Dialog", Make<FormBeamShiftCtrl> },
    { 80, "TForm_TimeWaitMessage", " Message Dialog", Make<Form_TimeWaitMessage> },
    { 81, "TFormHeatYesNo", "Heating Message", Make<FormHeatYesNo> },
    { 82, "TMeasureForm", "Measure Application", Make<MeasureForm> },
    { 83, "TKYRPropertyDlg_MeasureRule", "Measure Procedure Dialog", Make<KYRPropertyDlg_MeasureRule> },
    { 84, "TKYRPropertyDlg_MeasureLine", "Measure Line Dialog", Make<KYRPropertyDlg_MeasureLine> },
    { 85, "TKYRPropertyDlg_MeasureRecipe", "Measure Recipe Dialog", Make<KYRPropertyDlg_MeasureRecipe> },
    { 86, "TKYRPropertyDlg_MeasureFile", "Measure Recipe File", Make<KYRPropertyDlg_MeasureFile> },
    { 87, "TKYRPropertyDlg_MeasureParameter", "Measure Parameter", Make<KYRPropertyDlg_MeasureParameter> },
    { 88, "TFormMeasGuide", "Measure Test Tool", Make<FormMeasGuide> },
    { 89, "TFormWaferInfo", "Wafer Info Dialog", Make<FormWaferInfo> },
    { 90, "TFormActiveDieMap", "Active Die Map Form", Make<FormActiveDieMap> },
    { 91, "TFormLoadWaferInfoDlg", "Load Wafer Info Dialog", Make<FormLoadWaferInfoDlg> },
    { 92, "TFormSelectTemplateSource", "Selecting Process Template Source Dialog", Make<FormSelectTemplateSource> },
    { 93, "TFormSetWaferInfo", "Set Wafer Information Dialog", Make<FormSetWaferInfo> },
    { 94, "TFormRecipeOperation", "Recipe Operation Dialog", Make<FormRecipeOperation> },
    { 95, "TFormBranchOperation", "Recipe Operation Type Dialog", Make<FormBranchOperation> },
    { 96, "TFormMeasCorrect", "Measure Correction Dialog", Make<FormMeasCorrect> },
    { 97, "TFormShowMessage", "Message Display Board", Make<FormShowMessage> },
    { 98, "TFormEditClassCode", "Class Code Dialog", Make<FormEditClassCode> },
    { 99, "TFormKrfEditor", "KRF Editor", Make<FormKrfEditor> },
    { 100, "TFormAlignType", "Align Type", Make<FormAlignType> },
    { 101, "TKYRPropertyDlg_Scratch", "Scratch Property Dialog", Make<KYRPropertyDlg_Scratch> },
    { 102, "TFormImageFolderList", "Select Image Folder Dialog", Make<FormImageFolderList> },
    { 103, "TFormLineOffset", "Line Offset Form", Make<FormLineOffset> },
    { 104, "TFormBkup", "Backup Utility", Make<FormBkup> },
    { 105, "TFormMatchExtOrigin", "External Navi. Sub Dialog", Make<FormMatchExtOrigin> },
    { 106, "TFormACBTaget", "ACB Target Form", Make<FormACBTaget> },
    { 107, "TFormAutoShiftDieNumber", "Auto Die Shift Controll", Make<FormAutoShiftDieNumber> },
    { 108, "TRobotLoaderControl", "Sample Loader Form", Make<RobotLoaderControl> },
    { 109, "TFormSamplePositionView", "Sample Position Viewer", Make<FormSamplePositionView> },
    { 110, "TFormMultiSlotsManager", "Muliti Slots Manager", Make<FormMultiSlotsManager> },
    { 111, "TFormEditAcbArea", "ACB Area Editor", Make<FormEditAcbArea> },
    { 112, "TFormSkeletonProcManager", "Skeleton Process Manager", Make<FormSkeletonProcManager> },
    { 113, "TFormArAdj", "Ar Ion Source Control", Make<FormArAdj> },
    { 114, "TFormArAngle", "Ar Ion Angle Control", Make<FormArAngle> },
    { 115, "TFormImageIndexExtraView", "Image Index Extra View", Make<FormImageIndexExtraView> },
    { 116, "TViewFormSub", "View Form", Make<ViewFormSub> },
    { 117, "TFormPrintTarget", "Print Controller", Make<FormPrintTarget> },
    { 118, "TFormPreScanProperty", "Photo Scan Parameter", Make<FormPreScanProperty> },
    { 119, "TFormCutSeeUtility", "Rad & Idu Utility", Make<FormCutSeeUtility> },
    { 120, "TFormMonitoringProperty", "Monitoring Property", Make<FormMonitoringProperty> },
    { 121, "TFormMPS", "Micro Probing System", Make<FormMPS> },
    { 122, "TFormPopView", "Pop View", Make<FormPopView> },
    { 123, "TFormPopViewBrightCtrl", "Pop View Brightness Controller", Make<FormPopViewBrightCtrl> },
    { 124, "TFormSelectHolderTypeII", "Holder Selector II", Make<FormSelectHolderTypeII> },
    { 125, "TFormTestArray", "Array Tester", Make<FormTestArray> },
    { 126, "TBmp2Vec", "Bitmap Vector", Make<Bmp2Vec> },
    { 127, "TFormSysDataCopy", "System Data Form", Make<FormSysDataCopy> },
    { 128, "TFormThicknessAnalizer", "Thickness Analizer", Make<FormThicknessAnalizer> },
    { 129, "TFormMoveByWaferCoordinates", "Preset Move by Wafer Coodinates Form", Make<FormMoveByWaferCoordinates> },
    { 130, "TFormRegistKnightsWindowPosition", "CAD Navi Infomation", Make<FormRegistKnightsWindowPosition> },
    { 131, "TFormSampleLoader", "Sample Loader", Make<FormSampleLoader> },
    { 132, "TFormRobotCommander", "Robot Commander", Make<FormRobotCommander> },
    { 133, "TFormRobotControllerForRorze", "Robot Communicator", Make<FormRobotControllerForRorze> },
    { 134, "TForm_KyrSubCtrl", "KYR Sub Controller", Make<Form_KyrSubCtrl> },
    { 135, "TFormThicknessRecipe", "Thickness Recipe Loader", Make<FormThicknessRecipe> },
    { 136, "TFormVacuumLog", "Vacuum Log Form", Make<FormVacuumLog> },
    { 137, "TFormVacuumAlert", "Vacuum Alert Form", Make<FormVacuumAlert> },
    { 138, "TFormUnSharp", "Image Filter Tool", Make<FormUnSharp> },
} };

} // namespace

// Returns the table by reference to const, so a caller reads the one shared copy and cannot
// reorder or alter it. The array has static storage duration, so the reference stays valid after
// the call and nobody has to free anything. Taking the result with plain auto would copy the whole
// array, while const auto& does not. The length is part of the type: a new window needs its
// header, its row and a matching kKyrWindowCount. Too many rows for the count fail to compile, but
// too few do compile and leave value-initialised rows at the end, with no maker filled in.
const std::array<KyrWindowRow, kKyrWindowCount>& KyrWindowList()
{
    // The numbers in the rows run from 1 to 138 without gaps, while the array counts from 0, so
    // row n is found at index n - 1: row 15, the start-up screen, is element 14, and rows 11 and
    // 24 are elements 10 and 23. The numbers are typed by hand and nothing here compares them with
    // the position. Inserting or moving a row therefore means renumbering the ones after it to
    // keep that relation. It also means checking the order of creation again, since position in
    // the array, not the number, decides what a front-to-back walk reaches first.
    return kRows;
}

// Builds the line from the row it is given and from nothing else: it does not look into the table,
// create the window or touch the screen, so it can be called before or after the row's maker.
// Showing the text is left to the caller. The result is a new QString that owns its characters and
// does not depend on the row afterwards. The name is used as stored, with no trimming and no
// translation lookup, so a change to the text in the table changes what is displayed.
QString SplashTextOf(const KyrWindowRow& row)
{
    // The prefix ends in one blank, so row 1 gives "Initializing... KYR Controller". Row 79 starts
    // with a blank of its own and gives two blanks before "Fine Adjust Dialog"; likewise rows 14
    // and 80 give lines that differ just by that extra blank. fromLatin1 turns each byte into one
    // character, which suits the names in the table because they are plain ASCII. A name typed
    // with characters outside Latin-1 in a UTF-8 source would come out as several wrong characters
    // each, and would need a different conversion here. An empty name would leave the prefix
    // alone.
    return QStringLiteral("Initializing... ") + QString::fromLatin1(row.splashName);
}
