require("vorndebug.mobdebug").start("#ip#", 8173)
require("#main#")
