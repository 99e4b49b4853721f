@echo off
rem The Windows checks of the bootstrapper on a real Windows 10/11 machine:
rem the unit tests of its Windows parts (owners and DACLs read back among
rem them), the lzh tool's handling of links and consoles, and the attack
rem scenarios against the real image, with junctions, marker_probe.dll
rem planted beside a copy of the image, and the user's own steps with an
rem unelevated token. Runs them all elevated, as the bootstrapper runs, and
rem writes one report, run-checks-report.txt, beside this file.
setlocal
cd /d "%~dp0"
net session >nul 2>&1
if errorlevel 1 (
  echo Asking for administrator rights...
  powershell -NoProfile -Command "Start-Process -FilePath '%~f0' -Verb RunAs -Wait"
  type "%~dp0run-checks-report.txt"
  exit /b
)
set report=%~dp0run-checks-report.txt
set failed=0
> "%report%" echo Windows checks of the bootstrapper, %DATE% %TIME%
ver >> "%report%"
for %%t in (launcher_unit_tests dll_search_tests windows_security_tests lzh_tool_windows_tests) do (
  echo == %%t>> "%report%"
  %%t.exe >> "%report%" 2>&1
  if errorlevel 1 set failed=1
)
echo == attack_scenarios>> "%report%"
attack_scenarios.exe "%~dp0e2e_bootstrapper.exe" "%~dp0marker_engine.exe" "%TEMP%\bootstrapper-attack-scenarios" >> "%report%" 2>&1
if errorlevel 1 set failed=1
if %failed%==0 (echo RESULT: all checks passed>> "%report%") else (echo RESULT: some checks FAILED>> "%report%")
echo The report is %report%
if not defined RUN_CHECKS_NO_PAUSE pause
exit /b %failed%
