require("vorndebug.client").start("#ip#", 8173)
require("#main#")
require("vorndebug.client").finish()
