@echo off
rem dustlog-loop PORT [LOGFILE]
rem Keeps dustlog reading one port: runs "dustlog PORT" with everything it
rem writes appended to LOGFILE, and starts it again after it ends with 1 (the
rem port is not there) or 217 (the adapter vanished: unplugged, or the PC
rem slept). Until dustlog has read the port since this loop started, three
rem ends with 1 in a row stop the loop: a wrong COM number never heals, while
rem an adapter that has been there may come back. Ctrl-C ends it.
rem Without LOGFILE the log is %LOCALAPPDATA%\dustlog\dustlog-port-PORT.log,
rem never in this file's folder: under Program Files a user cannot write
rem there, and uninstalling must leave nothing behind.
rem
rem Paths may hold & ^ ! ( ) %% and blanks. They are expanded only inside
rem double quotes, with delayed expansion off, and never on a "call" line,
rem which would expand them a second time. "&&" and "||" are avoided: wine's
rem cmd, which the tests run, runs both sides of them.
setlocal EnableExtensions DisableDelayedExpansion

rem Seconds between the end of a run and the next start.
set "pause_seconds=10"
rem Ends with 1 in a row that stop the loop while dustlog has not read the
rem port since the loop started.
set "open_tries=3"
rem A run that appended more than this many bytes wrote a row, so it read the
rem port. A failed open writes at most 266 (the banner, and two lines with
rem Windows' error text cut at 127 bytes); a run that opened the port and
rem ended before its first row about 275 (banner, heading, the count that
rem ran out); the heading and one row about 365.
set "open_failure_bytes=300"

set "port=%~1"
if not defined port goto usage
if not "%~3"=="" goto usage
rem The COM number in digits: anything else would make dustlog print its
rem usage text and end with 1. The leading 0 keeps a ";" at the start from
rem being taken for a comment line by for /f.
for /f "delims=0123456789" %%c in ("0%port%") do goto usage

set "exe=%~dp0dustlog.exe"
if exist "%exe%" goto have_exe
>&2 echo dustlog-loop: "%exe%" not found
exit /b 1
:have_exe

set "log=%~2"
if defined log goto open_log
if defined LOCALAPPDATA goto default_log
>&2 echo dustlog-loop: LOCALAPPDATA is not set, so there is no default log;
>&2 echo   name the log file: dustlog-loop %port% C:\Logs\dust.log
exit /b 1
:default_log
set "log=%LOCALAPPDATA%\dustlog\dustlog-port-%port%.log"
if not exist "%LOCALAPPDATA%\dustlog\" mkdir "%LOCALAPPDATA%\dustlog"
:open_log
rem The full path, for the messages; "set" also clears ERRORLEVEL, which a
rem failed redirection below sets (a read-only log).
for %%f in ("%log%") do set "log=%%~ff"
rem A missing folder is caught before that redirection: wine's cmd leaves
rem standard error where a failed redirection pointed it. (Wine finds no
rem drive root such as "C:\" with "if exist".)
for %%f in ("%log%") do set "log_dir=%%~dpf"
if "%log_dir:~1%"==":\" goto write_log
if not exist "%log_dir%" goto no_log
:write_log
type nul >>"%log%"
if errorlevel 1 goto no_log
if exist "%log%" goto have_log
:no_log
>&2 echo dustlog-loop: cannot write the log "%log%"
exit /b 1
:have_log

rem dustlog's standard error (the report of an exit 217) goes to a file of
rem its own for each run, is appended to the log after the run's rows, shown
rem here and deleted. The file is in %LOCALAPPDATA%\dustlog, the user's own
rem folder: in a shared %TEMP% or log folder another user could put a folder
rem or a link under its name, and "del" would then empty that folder. Without
rem LOCALAPPDATA, standard error goes straight into the log.
set "err_dir="
if not defined LOCALAPPDATA goto have_err_dir
if not exist "%LOCALAPPDATA%\dustlog\" mkdir "%LOCALAPPDATA%\dustlog" 2>nul
if exist "%LOCALAPPDATA%\dustlog\" set "err_dir=%LOCALAPPDATA%\dustlog"
:have_err_dir

echo dustlog-loop: dustlog %port%, log "%log%"; Ctrl-C ends it
set "failed_opens=0"
set "has_read="

:run
rem The log's lines before the run, for :show_run.
set "lines_before=0"
for /f "usebackq delims=" %%l in ("%log%") do set /a "lines_before+=1"
for %%f in ("%log%") do set "size_before=000000000%%~zf"
if defined err_dir goto run_with_err_file
"%exe%" %port% >>"%log%" 2>&1
set "status=%errorlevel%"
goto ran
:run_with_err_file
set "err_file=%err_dir%\dustlog-loop-%port%-%RANDOM%%RANDOM%.txt"
if exist "%err_file%" goto run_with_err_file
"%exe%" %port% >>"%log%" 2>"%err_file%"
set "status=%errorlevel%"
:ran
for %%f in ("%log%") do set "size_after=000000000%%~zf"
rem What the run appended, from the sizes' last nine digits: set /a counts
rem only to 2^31, and a log may grow beyond.
set /a "grown=1%size_after:~-9% - 1%size_before:~-9%"
if %grown% lss 0 set /a "grown+=1000000000"
rem dustlog says why the port did not open on its standard output, which
rem goes only to the log: show it here too.
if "%status%"=="1" if %grown% leq %open_failure_bytes% call :show_run
if defined err_dir call :take_err_file

if "%status%"=="0" exit /b 0
if "%status%"=="217" goto has_read
if not "%status%"=="1" goto stop
if %grown% gtr %open_failure_bytes% goto has_read
set /a "failed_opens+=1"
if defined has_read goto again
if %failed_opens% geq %open_tries% goto give_up
set /a "next_try=failed_opens+1"
echo dustlog-loop: dustlog ended with 1 at %date% %time%: COM%port% did not open
echo   or sent nothing valid (dustlog's lines above); try %next_try% of %open_tries% in %pause_seconds% s
goto pause
:has_read
set "has_read=1"
set "failed_opens=0"
:again
echo dustlog-loop: dustlog ended with %status% at %date% %time%, starting it again in %pause_seconds% s
:pause
rem ping waits about a second between its echoes; timeout.exe would refuse
rem to run when the input is not a console.
set /a "pings=pause_seconds+1"
rem By its full name: cmd looks in the current folder first, where another
rem user may have put a program called ping.
"%SystemRoot%\System32\ping.exe" -n %pings% 127.0.0.1 >nul
goto run

:give_up
>&2 echo dustlog-loop: dustlog ended with 1 on %open_tries% tries in a row without reading COM%port%,
>&2 echo   so it is not started again. The port did not open (no such COM number,
>&2 echo   or another program holds it) or sent nothing valid; dustlog's messages
>&2 echo   are at the end of "%log%".
>&2 echo   Device Manager shows the adapter's number under Ports (COM ^& LPT).
exit /b 1

:stop
>&2 echo dustlog-loop: dustlog ended with %status% at %date% %time%, not started again
exit /b %status%

rem Shows the lines the last run appended to the log, from the line after
rem the ones counted before it. for /f passes over empty lines (dustlog's
rem banner has some), and its skip= may count them or not: wine's counts
rem them. So skip= starts at the count before the run and grows by as many
rem lines as still come before the run's own, until only those are left;
rem that ends right whichever way skip= counts. No line of the log passes
rem through a variable or a "call", so nothing in it is expanded or run.
:show_run
set "lines_after=0"
for /f "usebackq delims=" %%l in ("%log%") do set /a "lines_after+=1"
set /a "run_lines=lines_after-lines_before"
if %run_lines% leq 0 goto :eof
set "skip=%lines_before%"
:skip_old_lines
rem skip=0 is refused: there is nothing before the run's lines then.
if "%skip%"=="0" goto show_all_lines
set "lines_left=0"
for /f "usebackq skip=%skip% delims=" %%l in ("%log%") do set /a "lines_left+=1"
set /a "old_lines=lines_left-run_lines"
if %old_lines% leq 0 goto show_lines
set /a "skip+=old_lines"
goto skip_old_lines
:show_lines
for /f "usebackq skip=%skip% delims=" %%l in ("%log%") do >&2 echo.  %%l
goto :eof
:show_all_lines
for /f "usebackq delims=" %%l in ("%log%") do >&2 echo.  %%l
goto :eof

rem The run's standard error: into the log after its rows, onto the console,
rem then removed; a folder under its name is left alone.
:take_err_file
if exist "%err_file%\*" exit /b 0
set "err_size=0"
for %%f in ("%err_file%") do set "err_size=%%~zf"
if "%err_size%"=="" set "err_size=0"
if not "%err_size%"=="0" type "%err_file%" >>"%log%"
if not "%err_size%"=="0" >&2 type "%err_file%"
del "%err_file%" 2>nul
exit /b 0

:usage
>&2 echo usage: dustlog-loop PORT [LOGFILE]
>&2 echo   PORT     the COM number, digits only (5 for COM5)
>&2 echo   LOGFILE  where dustlog's output is appended; by default
>&2 echo            %%LOCALAPPDATA%%\dustlog\dustlog-port-PORT.log
if defined LOCALAPPDATA >&2 echo            here "%LOCALAPPDATA%\dustlog\dustlog-port-PORT.log"
>&2 echo dustlog is started again after it ends with 1 (no port) or 217 (the
>&2 echo adapter vanished), except after three ends with 1 in a row before it
>&2 echo has read the port. Ctrl-C ends it.
exit /b 1
