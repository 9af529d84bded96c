// What a compiler set to a newer JavaScript than the engine's leaves behind: optional chaining.
var status = document.getElementById("status");
status.textContent = window.fmx?.currentLanguage();
