// Stand-in for the real front end in the window tests.
document.documentElement.dataset.scriptRan = "yes";
