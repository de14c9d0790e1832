# Files compiled on their own instead of in their subsystem's unity batch:
# their file-local helpers share names with a neighbour's. Renaming or sharing the
# helper lets a file join again.
kyr_unity_exclude(
  platform/instrument/SimJSem.cpp
  platform/instrument/SimMonitoringSem.cpp
  platform/instrument/SimSemDeflection.cpp
  platform/instrument/SimStageMove.cpp
  platform/instrument/SimVacuumCommands.cpp
  platform/imaging/tests/JpegSmoothingTest.cpp
  platform/instrument/SimFib.cpp
  platform/instrument/specimen/tests/SpecimenTest.cpp
  screens/scanmode/ScanModeSetDlg.cpp
  screens/store/ImageIndexWindow.cpp
  screens/store/ThumbnailGrid.cpp
  stage/StageRZMapDlg.cpp
  stage/StageZMapDlg.cpp
)
