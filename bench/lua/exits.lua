local function limit(x)
    if x > 2 then return 2 end
    return x
end

local i = 0
local n = 0
while i < 1000000 do
    local j = 0
    while true do
        j = j + 1
        if j == 3 then break end
    end
    n = n + limit(j)
    i = i + 1
end
print(n)
