# Pages of 3 MB made from each input, under a memory limit: what a page can
# make the rules hold stays linear in it, with a small factor.
tb_fuzz(site_large SOURCES site_large_fuzz.cpp LIBS tb_site
        LIMITS -rss_limit_mb=1024 -malloc_limit_mb=32)
