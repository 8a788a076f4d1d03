/* bridge script */ (function(){ const key = "@CALL_KEY@"; })();
