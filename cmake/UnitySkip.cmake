# Files compiled on their own instead of in their folder's unity batch: their
# file-local helpers share names with a neighbour's. Renaming or sharing the
# helper lets a file join again.
kyr_unity_exclude(
  platform/instrument/SimJSem.cpp
  platform/instrument/SimMonitoringSem.cpp
  platform/instrument/SimSemDeflection.cpp
  platform/instrument/SimStageMove.cpp
  platform/instrument/SimVacuumCommands.cpp
  foundation/config/Option.cpp
  foundation/link/KyrComDetectors.cpp
  foundation/link/KyrComJSem.cpp
  maintenance/MainteApp.cpp
  maintenance/MainteUserTables.cpp
  platform/imaging/tests/JpegSmoothingTest.cpp
  platform/instrument/SimFib.cpp
  platform/instrument/specimen/tests/SpecimenTest.cpp
  screens/ioncondition/OverlayMessage.cpp
  screens/scanmode/ScanModeSetDlg.cpp
  screens/store/ImageIndexWindow.cpp
  screens/store/ThumbnailGrid.cpp
  screens/tests/ScreenCtrlTest.cpp
  shell/ScreenTools.cpp
  shell/appsel/MainAppSelect.cpp
  shell/screen0/SubBeamConditions.cpp
  stage/PmemPanel.cpp
  stage/StageLimitProgram.cpp
  stage/StageRZMapDlg.cpp
  stage/StageSearchBeam.cpp
  stage/StageZMapDlg.cpp
  transfer/FormVacuumAlert.cpp
  transfer/KYRGasDataDlg.cpp
  transfer/robot/RobotLoaderForm.cpp
  transfer/robot/RobotLoaderSteps.cpp
  transfer/robot/SamplePositionViewForm.cpp
)
