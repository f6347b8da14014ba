QelScript.RunScript "test.echo \"inner\"\nreturn 5"
QelScript.TestCompile "if true\nendif"
GetWorkingDir
GetScriptFilename
